#pragma once
// One interface for reading and writing named values in named sections of a
// settings store: INI text (a file, or text kept in the executable's data
// block) or a registry key. An access manager lives for one load or one save.

#include "IniText.h"
#include "RegistryStore.h"

#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Settings-store failures. The message is the only payload.
class EConfigException : public std::runtime_error {
public:
    explicit EConfigException(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString Message() const { return m_message; }

private:
    QString m_message;
};
// A section, key or registry key to be read is missing (or unusable).
class ELoadConfigException : public EConfigException {
public:
    using EConfigException::EConfigException;
};
// A store could not be written.
class ESaveConfigException : public EConfigException {
public:
    using EConfigException::EConfigException;
};

// The signature every user of the executable's data block passes.
inline const QString kExeDataSignature = QStringLiteral("KqExeDataAppend");

// Fills "%s" placeholders in order ("%%" is a percent sign). The messages are
// the caller's, so nothing but %s is interpreted.
QString FormatConfigMessage(const QString& pattern, const QStringList& args);

class TCustomAccessManager {
public:
    virtual ~TCustomAccessManager() = default;

    // Makes the written text permanent. AExeStream: into the executable's block.
    virtual void SaveToFile(const QString& AFileName, bool AExeStream) = 0;
    virtual bool InitReadLocation(const QString& ALocation, const QString& AErrorMessage) = 0;
    virtual QString ReadString(const QString& AName, const QString& AErrorMessage) = 0;
    // Conversions through ReadString; text that does not convert raises
    // EConvertError.
    virtual int ReadInteger(const QString& AName, const QString& AErrorMessage);
    virtual bool ReadBool(const QString& AName, const QString& AErrorMessage);
    virtual double ReadFloat(const QString& AName, const QString& AErrorMessage);
    virtual double ReadDate(const QString& AName, const QString& AErrorMessage);
    virtual double ReadTime(const QString& AName, const QString& AErrorMessage);
    virtual double ReadDateTime(const QString& AName, const QString& AErrorMessage);
    virtual bool InitWriteLocation(const QString& ALocation, const QString& AErrorMessage) = 0;
    virtual void WriteString(const QString& AName, const QString& AValue) = 0;
    virtual void WriteInteger(const QString& AName, int AValue);
    virtual void WriteBool(const QString& AName, bool AValue);  // "-1" / "0"
    virtual void WriteFloat(const QString& AName, double AValue);
    virtual void WriteDate(const QString& AName, double AValue);
    virtual void WriteTime(const QString& AName, double AValue);
    virtual void WriteDateTime(const QString& AName, double AValue);
};

// Text forms of the base conversions. Dates and times are kept in one fixed
// form ("yyyy-mm-dd", "hh:nn:ss", both joined by a blank) and numbers with a
// decimal point, so a store stays readable whatever the user's locale is.
namespace ConfigText {
QString FromFloat(double v);
QString FromDate(double dt);
QString FromTime(double dt);
QString FromDateTime(double dt);
bool ToInteger(const QString& s, int& v);
bool ToBool(const QString& s, bool& v);  // an integer (non-zero true) or "true"/"false"
bool ToFloat(const QString& s, double& v);
bool ToDate(const QString& s, double& v);
bool ToTime(const QString& s, double& v);
bool ToDateTime(const QString& s, double& v);
}  // namespace ConfigText

class TINIAccessManager : public TCustomAccessManager {
public:
    // AExeStream: the INI text is the executable's data block (UTF-16LE,
    // no byte-order mark); otherwise the file AFileName (missing reads empty).
    // An unreadable file or block raises EConfigException.
    TINIAccessManager(const QString& AFileName, bool AExeStream);

    TIniText& CurrentIni() { return m_ini; }

    // Writes the whole text through a temporary file (or a committed copy of
    // the executable); any failure raises ESaveConfigException and the old
    // store stays as it was.
    void SaveToFile(const QString& AFileName, bool AExeStream) override;
    bool InitReadLocation(const QString& ALocation, const QString& AErrorMessage) override;
    QString ReadString(const QString& AName, const QString& AErrorMessage) override;
    // Text that does not convert reads as 0 (false, 0.0), as INI files always did.
    int ReadInteger(const QString& AName, const QString& AErrorMessage) override;
    bool ReadBool(const QString& AName, const QString& AErrorMessage) override;
    double ReadFloat(const QString& AName, const QString& AErrorMessage) override;
    double ReadDate(const QString& AName, const QString& AErrorMessage) override;
    double ReadTime(const QString& AName, const QString& AErrorMessage) override;
    double ReadDateTime(const QString& AName, const QString& AErrorMessage) override;
    bool InitWriteLocation(const QString& ALocation, const QString& AErrorMessage) override;
    void WriteString(const QString& AName, const QString& AValue) override;
    void WriteInteger(const QString& AName, int AValue) override;
    void WriteBool(const QString& AName, bool AValue) override;  // "1" / "0"
    void WriteFloat(const QString& AName, double AValue) override;
    void WriteDate(const QString& AName, double AValue) override;
    void WriteTime(const QString& AName, double AValue) override;
    void WriteDateTime(const QString& AName, double AValue) override;

    // The block text of INI kept in the executable.
    static QByteArray EncodeExeText(const QString& text);
    static QString DecodeExeText(const QByteArray& block);

private:
    QString requireKey(const QString& AName, const QString& AErrorMessage) const;

    TIniText m_ini;
    QString m_section;
};

class TRegAccessManager : public TCustomAccessManager {
public:
    // AReadMode: keys are never created and writes are refused.
    TRegAccessManager(TRegRootKey ARootKey, const QString& AParentPath, bool AReadMode);

    TRegistry& CurrentReg() { return m_reg; }
    QString ParentPath() const { return m_parentPath; }

    // The writes of a save are collected and stored here in one step, so a
    // failure never leaves half a store behind (ESaveConfigException).
    void SaveToFile(const QString& AFileName, bool AExeStream) override;
    bool InitReadLocation(const QString& ALocation, const QString& AErrorMessage) override;
    QString ReadString(const QString& AName, const QString& AErrorMessage) override;
    // Typed registry reads: a value of another type raises ERegistryException.
    int ReadInteger(const QString& AName, const QString& AErrorMessage) override;
    bool ReadBool(const QString& AName, const QString& AErrorMessage) override;
    double ReadFloat(const QString& AName, const QString& AErrorMessage) override;
    double ReadDate(const QString& AName, const QString& AErrorMessage) override;
    double ReadTime(const QString& AName, const QString& AErrorMessage) override;
    double ReadDateTime(const QString& AName, const QString& AErrorMessage) override;
    bool InitWriteLocation(const QString& ALocation, const QString& AErrorMessage) override;
    void WriteString(const QString& AName, const QString& AValue) override;
    void WriteInteger(const QString& AName, int AValue) override;
    void WriteBool(const QString& AName, bool AValue) override;
    void WriteFloat(const QString& AName, double AValue) override;
    void WriteDate(const QString& AName, double AValue) override;
    void WriteTime(const QString& AName, double AValue) override;
    void WriteDateTime(const QString& AName, double AValue) override;

private:
    void requireValue(const QString& AName, const QString& AErrorMessage) const;

    TRegistry m_reg;
    QString m_parentPath;
    QString m_writeKey;
    std::vector<TRegValueWrite> m_pending;
};

// How the settings error window is shown. The window lives in the widget
// library, which installs itself here; without it the error goes to a plain
// message box through Prompts. Returns the window's modal result.
using TConfigErrorWindow = std::function<int(const EConfigException&)>;
void SetConfigErrorWindow(TConfigErrorWindow show);
int ShowConfigErrorWin(const EConfigException& e);
