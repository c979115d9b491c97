// The Wearix transfer over the shared TCP connection of the instrument link.
#include "WearixCommunication.h"

#include "TcpIpAccess.h"

namespace {

// Adapts the transfer's link interface to the shared TCP connection: each method forwards one call
// unchanged, so the Wearix transfer never touches the socket itself.
class TcpLink final : public IWearixLink {
public:
    bool IsConnected() override { return TcpIsConnected(); }
    void SetReadTimeout(int ms) override { TcpSetReadTimeout(ms); }
    bool Write(const Byte* data, std::size_t size) override { return TcpWrite(data, size); }
    bool ReadExact(Byte* data, std::size_t size) override { return TcpReadExact(data, size); }
    void Reconnect() override { TcpReconnect(); }
    void ClearInput() override { TcpClearInput(); }
    void DrainInput() override { TcpDrainInput(); }
};

}  // namespace

// The function-local static is built on first call and shared by every caller, so the returned
// reference stays valid for the rest of the program.
IWearixLink& WearixTcpLink()
{
    static TcpLink link;
    return link;
}
