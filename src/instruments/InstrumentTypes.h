#pragma once
// The records that describe an instrument as the registration service knows
// it: where it answers over TCP, who holds it, and its last reservation
// state. The instrument list fills them; the link, the set-up windows and the
// registration-server client read them.

#include "GlobalDefinitions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

// Where a reserved instrument answers over TCP.
struct TComSocket {
    Integer ComPort = 0;
    QString ComIp;
    bool operator==(const TComSocket&) const = default;
};

// The service's last answer about a reservation.
struct TState {
    Integer ReservationState = 0;
    Integer ErrorCode = 0;
    QString Error;
    bool operator==(const TState&) const = default;
};

// Who holds a device.
struct TBlocker {
    bool Active = false;
    QString App;
    QString Host;
    QString User;
    bool operator==(const TBlocker&) const = default;
};

struct TInstrument {
    QString DevId;          // the service's device ID
    Integer DevFamily = 0;
    Integer DevType = 0;
    QString DevName;
    QString InstrId;        // DevId before its first ".", trimmed
    Integer SerialNumber = 0;
    QString Host;           // the computer the device is attached to
    TComSocket ComSocket;
    QString BaseUrl;        // "http://host:port" of the registration server
    TState State;
    TBlocker Blocker;
    bool operator==(const TInstrument&) const = default;
};
using TInstruments = std::vector<TInstrument>;

// One entry of the list of available devices.
struct TInstrumentOffline {
    QString DevId;
    QString DevName;
    Integer ReservationState = 0;
    TBlocker Blocker;
};

// Four parallel lists: index i describes one device.
struct TDeviceList {
    QStringList DevList;
    QStringList DevIds;
    QList<Integer> DevStates;
    QList<TBlocker> Blocker;
    void Clear()
    {
        DevList.clear();
        DevIds.clear();
        DevStates.clear();
        Blocker.clear();
    }
};

// Device states reported by the service; each is also its icon's index.
enum TDeviceState : Integer {
    dsMissing = 0,
    dsAvailable = 1,
    dsReserved = 2,
    dsReservedByMe = 3,
    dsGreyedOut = 4,
    dsUnused5 = 5,
    dsUnresponsive = 6,
    dsUnused7 = 7,
};
