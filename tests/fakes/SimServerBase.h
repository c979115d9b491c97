#pragma once
// A simulated instrument endpoint: a TCP server on 127.0.0.1 (port chosen at
// Start) that runs in its own thread, reads request frames, asks the derived
// class for the reply frames and writes them back. It keeps a log of every
// request and can disturb replies on request (silence, closing, damaged
// frames, split writes, short replies, delays).
//
// The frame codec here is written on its own on purpose: tests compare the
// product's codec against it, so it must not share code with it.
//
// How to derive a simulated instrument:
//
//   class MySimulator : public SimServerBase {
//   protected:
//       std::vector<SimFrame> HandleRequest(const SimRequest& req) override
//       {
//           // runs in the server thread with Mutex() held
//           if (req.Payload.at(0) == 42) return {SimFrame::Status({10, 1, 2})};
//           return {SimFrame::Status({0x55})};
//       }
//   };
//
//   MySimulator sim;
//   sim.Start();                     // listening once it returns
//   TcpConnect(link, sim.Host(), sim.Port());
//   ...
//   sim.Commands();                  // first payload byte of every request
//
// Return several frames for a stream reply (a multi-frame family), none to
// stay silent. State the tests change while the server runs is guarded by
// Mutex(); take it with `auto lock = sim.Lock();` in the test thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using SimBytes = std::vector<std::uint8_t>;

struct SimFrame {
    bool IsStatus = true;  // bit 7 of the length byte in the reply
    SimBytes Payload;      // 1 to 128 bytes for a well-formed frame

    static SimFrame Status(SimBytes p) { return SimFrame{true, std::move(p)}; }
    static SimFrame Data(SimBytes p) { return SimFrame{false, std::move(p)}; }

    // 'B', length-1 with the kind bit, its inverse, payload, sum LE16, 'E'.
    // A payload of 0 or more than 128 bytes is encoded as far as the length
    // byte can carry it (for deliberately malformed frames).
    SimBytes Encode() const;
};

// One parsed request frame.
struct SimRequest {
    bool IsCommand = false;  // bit 7 of the length byte
    SimBytes Payload;
    int Command() const { return Payload.empty() ? -1 : Payload[0]; }
};

enum class SimFaultKind {
    Silence,       // no reply at all (the connection stays open)
    Close,         // close the connection instead of replying
    BadStart,      // first byte not 'B'
    BadInverse,    // third byte not the inverse of the length byte
    BadSum,        // sum bytes off by one
    BadEnd,        // last byte not 'E'
    SplitBytes,    // the frame goes out one byte per write, with a pause
    ShortReply,    // a well-formed frame with the last payload byte missing
    Truncate,      // only the first half of the frame's bytes, then silence
    Replace,       // send Replacement instead of the reply frame
    Delay,         // wait DelayMs before the frame
};

struct SimFault {
    SimFaultKind Kind = SimFaultKind::Silence;
    int Command = -1;       // only requests with this first payload byte; -1 any
    int SkipRequests = 0;   // matching requests that pass untouched first
    int FrameIndex = 0;     // which reply frame of the request it hits (streams)
    int Times = 1;          // matching requests it hits; -1 every one
    SimFrame Replacement;   // for Replace
    int DelayMs = 0;        // for Delay
};

class SimServerBase {
public:
    SimServerBase();
    virtual ~SimServerBase();
    SimServerBase(const SimServerBase&) = delete;
    SimServerBase& operator=(const SimServerBase&) = delete;

    // Listens on 127.0.0.1 (or ::1 with ipv6) on the given port (0: a free
    // one) and starts the server thread.
    bool Start(bool ipv6 = false, std::uint16_t port = 0);
    // Stops the thread and closes every socket. Derived destructors call it
    // first so no request reaches a half-destroyed object.
    void Stop();
    bool Running() const { return m_thread.joinable(); }

    std::string Host() const { return m_ipv6 ? "::1" : "127.0.0.1"; }
    std::uint16_t Port() const { return m_port; }

    // Fault injection. Faults are matched in the order added.
    void AddFault(const SimFault& fault);
    void ClearFaults();
    // Every reply frame goes out one byte per write.
    void SetSplitWrites(bool on);
    // A pause before every reply frame (a slow instrument).
    void SetFrameDelay(std::chrono::microseconds delay);

    // The log (test thread).
    std::vector<SimRequest> Requests() const;
    std::vector<int> Commands() const;
    // Raw bytes received since the last ClearLog (for checking requests
    // byte for byte, and that nothing was sent).
    SimBytes ReceivedBytes() const;
    // Bytes that did not parse as a request frame.
    int MalformedRequests() const;
    void ClearLog();
    // Connections accepted so far (a reconnection shows as a second one).
    int ConnectionCount() const { return m_connections.load(); }
    // The client's connect may return before the server thread accepted:
    // waits until at least count connections were accepted.
    bool WaitForConnections(int count, int timeoutMs = 2000) const;
    // True while a client connection is open.
    bool ClientConnected() const { return m_clientOpen.load(); }

    // Guards the derived class's model and the log.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_mutex); }

protected:
    // Runs in the server thread with Mutex() held.
    virtual std::vector<SimFrame> HandleRequest(const SimRequest& request) = 0;
    // Called with Mutex() held when a client connects (reset per-connection state).
    virtual void OnConnect() {}
    std::recursive_mutex& Mutex() const { return m_mutex; }

private:
    void Run();
    // Parses and answers every complete request in the input buffer; false
    // when the connection is to be closed.
    bool ServeBuffer(int client);
    // false: connection closed or the rest of the reply is to stay silent.
    enum class SendResult { Sent, Silenced, Closed };
    SendResult SendFrame(int client, const SimFrame& frame, const std::vector<SimFault>& faults, bool split,
                         std::chrono::microseconds delay);
    std::vector<SimFault> ActiveFaults(const SimRequest& req);
    bool WriteAll(int fd, const std::uint8_t* data, std::size_t len);

    mutable std::recursive_mutex m_mutex;
    std::thread m_thread;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    bool m_ipv6 = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_clientOpen{false};

    // guarded by m_mutex
    struct FaultState {
        SimFault Fault;
        int Skipped = 0;
        int Hits = 0;
    };
    std::vector<FaultState> m_faults;
    bool m_split = false;
    std::chrono::microseconds m_frameDelay{0};
    std::vector<SimRequest> m_requests;
    SimBytes m_received;
    int m_malformed = 0;
    SimBytes m_inbuf;
};
