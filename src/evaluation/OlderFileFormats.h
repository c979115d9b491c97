#pragma once
// Raw data sets on disk. ".qdx" is the current format (read and written);
// ".qd3", ".qdb" and ".pxd" are the older, fixed-block formats that are only
// read. All are little-endian images of the file records in
// GlobalDefinitions.h.
//
// Every reader parses into a scratch set and replaces the caller's set only
// when the whole file was read; a failed read leaves it as it was. The writer
// replaces the old file only once the new one is complete.

#include "GlobalDefinitions.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace DataFiles {

inline constexpr std::size_t QdxHeadSize = 563;
inline constexpr std::size_t QdxRecordSize = 212;
inline constexpr Integer QdxVersion = 1;

inline constexpr std::size_t Qd3BlockSize = 434736;
inline constexpr std::size_t Qd3Capacity = 2048;
inline constexpr std::size_t QdbBlockSize = 360728;
inline constexpr std::size_t QdbSlotSize = 176;
inline constexpr std::size_t QdbCapacity = 2048;
inline constexpr std::size_t PxdBlockSize = 15636;
inline constexpr std::size_t PxdSlotSize = 20;
inline constexpr std::size_t PxdCapacity = 768;

// Result codes of the readers and the writer.
enum : Integer {
    frOk = 0,
    frCannotCreate = 1,      // writer: the file cannot be created or written
    frCannotOpen = 2,        // readers: cannot open; writer: overwrite declined
    frDeclined = 2,
    frDamaged = 3,           // too short, wrong block length, count beyond the data
    frCannotReadBlock = 4,
    frNotValid = 5,          // older formats: stored valid flag is not 1
    frImpossibleTime = 128,  // ".qdx": a record's time stamp cannot exist
    frOrderWarning = 32,     // not a result: the time-order warning code
};

// What was wrong with a file a reader refused, for a message that says so.
enum class TFileDamage {
    None,
    Empty,        // no byte at all
    HeadCut,      // ends inside the head that comes before the records
    RecordsCut,   // ends before the records its head promises
    Cut,          // a fixed block that ends early after its records
    NotOurs,      // the head is none this program writes
    NotValid,     // an older file that marks its data set as not valid
    CountBeyondCapacity,  // an older file whose count exceeds its slots (RecordsPresent: the slots)
};

// A reader's account of a refused file: for an impossible time stamp (128)
// the record (0 first) and its stamp as stored; for a damaged file (3, 5)
// what is wrong and, where the head could be read, how many whole records
// the file holds of those its head promises.
struct TReadFault {
    Integer Record = -1;
    TRealTime Stamp{};
    TFileDamage Damage = TFileDamage::None;
    Integer RecordsPresent = -1;
    Integer RecordsPromised = -1;
};
using TTimeFault = TReadFault;

// Parses a whole ".qdx" image (stamps carried as ReadQdxFile carries
// them). On success (0) `data` holds the set and
// `orderDisturbed` tells whether a record lies a minute or more before its
// predecessor; on failure `data` is untouched. Bytes after the last record
// are ignored.
Integer ParseQdx(const QByteArray& bytes, TCorvantilexBasicData& data, bool& orderDisturbed,
                 TTimeFault* fault = nullptr);
// The ".qdx" image of a set (only records that exist are written, and the
// stored count says how many).
QByteArray EncodeQdx(const TCorvantilexBasicData& data);

// Parse one fixed block; the same results as the file readers from 3 on.
Integer ParseQd3(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault = nullptr);
Integer ParseQdb(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault = nullptr);
Integer ParsePxd(const QByteArray& block, TCorvantilexBasicData& data, TTimeFault* fault = nullptr);

// The message for a file a reader refused (`shownName` as the user should
// see it), or an empty text where the reader had nothing to add to the
// general "wrong file format".
QString ReadFailureText(const QString& shownName, Integer code, const TReadFault& fault);

}  // namespace DataFiles

// 0 success; 2 cannot open; 3 shorter than its head or its records;
// 128 a record's time stamp cannot be carried into a clock time (month 0
// or 13, day 0, a carry into month 13; which one goes to `fault`). Stamps
// that carry (minute 60, hour 24, 31 April) are read as the clock time they
// stand for. A disturbed time order is shown as warning 32 once, after the
// file was read, and still reads with 0.
Integer ReadQdxFile(const QString& FileName, TCorvantilexBasicData& Data,
                    DataFiles::TTimeFault* fault = nullptr);
// 0 written; 1 cannot be created or written (the old file stays as it was);
// 2 the user declined to overwrite the existing file.
Integer WriteQdxFile(const QString& FileName, const TCorvantilexBasicData& Data);
// 0 success; 2 cannot open; 3 not exactly one block long or a record count
// beyond the block's capacity; 4 block cannot be read; 5 valid flag not 1;
// 128 a record's time stamp cannot be carried (as for ".qdx").
Integer ReadQd3File(const QString& FileName, TCorvantilexBasicData& Data,
                    DataFiles::TTimeFault* fault = nullptr);
Integer ReadQdbFile(const QString& FileName, TCorvantilexBasicData& Data,
                    DataFiles::TTimeFault* fault = nullptr);
Integer ReadPxdFile(const QString& FileName, TCorvantilexBasicData& Data,
                    DataFiles::TTimeFault* fault = nullptr);
