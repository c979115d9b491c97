/*
 * Runs a loopback TCP server thread that parses request frames and writes back the frames a
 * derived class returns, with faults injected on request. Start binds the socket, learns the port,
 * makes a wake pipe and spawns Run. Run polls the pipe, the listener and at most one client, and
 * appends received bytes to both the log and the input buffer. ServeBuffer cuts complete frames
 * out of that buffer under the mutex, logs them, picks the matching faults and calls
 * HandleRequest, then sends the replies through SendFrame after releasing the lock. Stop writes to
 * the pipe to wake the poll and joins the thread.
 */
#include "SimServerBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {
constexpr std::uint8_t kStart = 0x42;  // 'B'
constexpr std::uint8_t kEnd = 0x45;    // 'E'
}

SimBytes SimFrame::Encode() const
{
    SimBytes out;
    const std::size_t n = Payload.size();
    // The length byte carries payload size minus one in its low 7 bits; e.g. status payload {0x55}
    // encodes as 42 80 7F 55 55 00 45.
    std::uint8_t len = static_cast<std::uint8_t>((n == 0 ? 0 : (n - 1)) & 0x7F);
    if (IsStatus) len |= 0x80;
    out.reserve(n + 6);
    out.push_back(kStart);
    out.push_back(len);
    out.push_back(static_cast<std::uint8_t>(~len));
    unsigned sum = 0;
    for (std::uint8_t b : Payload) {
        out.push_back(b);
        sum += b;
    }
    // The checksum is the plain byte sum, low byte first; only its low 16 bits go out.
    out.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    out.push_back(static_cast<std::uint8_t>((sum >> 8) & 0xFF));
    out.push_back(kEnd);
    return out;
}

SimServerBase::SimServerBase() = default;

SimServerBase::~SimServerBase()
{
    Stop();
}

bool SimServerBase::Start(bool ipv6, std::uint16_t port)
{
    // A second Start while running keeps the first address and port, whatever the arguments.
    if (Running()) return true;
    m_ipv6 = ipv6;
    m_listenFd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    // SO_REUSEADDR lets a fixed port be bound again right after an earlier server on it closed.
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage storage{};
    socklen_t alen = 0;
    if (ipv6) {
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&storage);
        a6->sin6_family = AF_INET6;
        a6->sin6_addr = in6addr_loopback;
        a6->sin6_port = htons(port);
        alen = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&storage);
        a4->sin_family = AF_INET;
        a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a4->sin_port = htons(port);
        alen = sizeof(sockaddr_in);
    }
    auto* addr = reinterpret_cast<sockaddr*>(&storage);
    if (::bind(m_listenFd, addr, alen) != 0 || ::listen(m_listenFd, 4) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    ::getsockname(m_listenFd, addr, &alen);
    // With port 0 the kernel chose the port, and getsockname reads it back so Port() returns the
    // real one.
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                        : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    // Cleared before the thread starts, so a flag left by an earlier Stop does not end the new
    // loop at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SimServerBase::Stop()
{
    if (!m_thread.joinable()) return;
    m_stop = true;
    const char c = 'x';
    // The byte makes the wake pipe readable, which ends the thread's blocking poll.
    [[maybe_unused]] auto w = ::write(m_wakePipe[1], &c, 1);
    // Joined before the pipe is closed, so the thread never polls a closed descriptor.
    m_thread.join();
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_wakePipe[0] = m_wakePipe[1] = -1;
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
}

bool SimServerBase::WaitForConnections(int count, int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Checks the atomic counter every millisecond rather than waiting on a signal.
    while (m_connections.load() < count) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void SimServerBase::AddFault(const SimFault& fault)
{
    auto lock = Lock();
    // Skip and hit counts start at zero, so each added fault keeps its own count.
    m_faults.push_back(FaultState{fault, 0, 0});
}

void SimServerBase::ClearFaults()
{
    auto lock = Lock();
    m_faults.clear();
}

void SimServerBase::SetSplitWrites(bool on)
{
    auto lock = Lock();
    m_split = on;
}

void SimServerBase::SetFrameDelay(std::chrono::microseconds delay)
{
    auto lock = Lock();
    m_frameDelay = delay;
}

std::vector<SimRequest> SimServerBase::Requests() const
{
    auto lock = Lock();
    return m_requests;
}

std::vector<int> SimServerBase::Commands() const
{
    auto lock = Lock();
    std::vector<int> c;
    c.reserve(m_requests.size());
    // A request with an empty payload shows as -1.
    for (const auto& r : m_requests) c.push_back(r.Command());
    return c;
}

SimBytes SimServerBase::ReceivedBytes() const
{
    auto lock = Lock();
    return m_received;
}

int SimServerBase::MalformedRequests() const
{
    auto lock = Lock();
    return m_malformed;
}

void SimServerBase::ClearLog()
{
    auto lock = Lock();
    m_requests.clear();
    m_received.clear();
    // Faults, the connection count and the split and delay settings are left as they are.
    m_malformed = 0;
}

void SimServerBase::Run()
{
    int client = -1;
    // Clears the input buffer as well, so half a frame from an old client never joins the next
    // client's bytes.
    auto closeClient = [&] {
        if (client >= 0) ::close(client);
        client = -1;
        m_clientOpen = false;
        auto lock = Lock();
        m_inbuf.clear();
    };
    while (!m_stop) {
        // Blocks with no timeout, so only the pipe, a new connection or client data wakes it; the
        // client entry is left out of the poll while there is none.
        pollfd fds[3] = {{m_wakePipe[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}, {client, POLLIN, 0}};
        const int nfds = client >= 0 ? 3 : 2;
        if (::poll(fds, nfds, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // A stop request wins over any pending data or connection.
        if (fds[0].revents) break;
        if (client >= 0 && fds[2].revents) {
            std::uint8_t buf[4096];
            const ssize_t got = ::recv(client, buf, sizeof buf, 0);
            // recv returning 0 means the client closed; an error is handled the same way.
            if (got <= 0) {
                closeClient();
            } else {
                {
                    auto lock = Lock();
                    m_received.insert(m_received.end(), buf, buf + got);
                    m_inbuf.insert(m_inbuf.end(), buf, buf + got);
                }
                // ServeBuffer returns false after a Close fault and also when a write fails.
                if (!ServeBuffer(client)) closeClient();
            }
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // An instrument serves one client: a new connection replaces the old one.
                closeClient();
                int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                client = fd;
                m_clientOpen = true;
                ++m_connections;
                auto lock = Lock();
                // OnConnect runs under the lock, after the counter and the open flag already show
                // the new connection.
                OnConnect();
            }
        }
    }
    // Stop listening before the client goes, so a client that reacts to the
    // close at once finds the port refused rather than half-open.
    ::close(m_listenFd);
    m_listenFd = -1;
    closeClient();
}

bool SimServerBase::ServeBuffer(int client)
{
    // Each pass consumes one frame or one stretch of garbage and then loops; it returns true as
    // soon as no complete frame is left.
    for (;;) {
        SimRequest req;
        std::vector<SimFault> faults;
        std::vector<SimFrame> replies;
        bool split = false;
        std::chrono::microseconds delay{0};
        {
            auto lock = Lock();
            SimBytes& in = m_inbuf;
            if (in.empty()) return true;
            // Bytes before a start byte count as one malformed request per stretch; e.g. "XYB…"
            // drops "XY" and parsing resumes at the 'B'.
            if (in[0] != kStart) {
                ++m_malformed;
                // resynchronise on the next start byte
                auto next = std::find(in.begin() + 1, in.end(), kStart);
                in.erase(in.begin(), next);
                continue;
            }
            // The start, length and inverse bytes are needed before anything can be checked.
            if (in.size() < 3) return true;
            const std::uint8_t len = in[1];
            if (in[2] != static_cast<std::uint8_t>(~len)) {
                ++m_malformed;
                // Only the start byte is dropped, so a later 'B' among the following bytes can be
                // tried as a new frame start.
                in.erase(in.begin());
                continue;
            }
            const std::size_t n = (len & 0x7F) + 1u;
            // n runs from 1 to 128, so a frame spans 7 to 134 bytes; a partial frame waits for
            // more data.
            if (in.size() < n + 6) return true;
            unsigned sum = 0;
            for (std::size_t i = 0; i < n; ++i) sum += in[3 + i];
            const unsigned got = in[3 + n] | (unsigned(in[4 + n]) << 8);
            const bool ok = (got == (sum & 0xFFFF)) && in[5 + n] == kEnd;
            if (!ok) {
                ++m_malformed;
                // A frame with a bad sum or end byte is dropped whole, not resynchronised byte by
                // byte.
                in.erase(in.begin(), in.begin() + static_cast<long>(n + 6));
                continue;
            }
            req.IsCommand = (len & 0x80) != 0;
            req.Payload.assign(in.begin() + 3, in.begin() + 3 + static_cast<long>(n));
            in.erase(in.begin(), in.begin() + static_cast<long>(n + 6));
            // Logged before handling, so a request whose reply is silenced or closed still appears
            // in the log.
            m_requests.push_back(req);
            faults = ActiveFaults(req);
            // Fault counters advance before the reply is built; HandleRequest runs with the lock
            // held.
            replies = HandleRequest(req);
            split = m_split;
            // Copied under the lock, so the sending below needs no lock and the test thread can
            // take it during delays and split writes.
            delay = m_frameDelay;
        }
        for (std::size_t k = 0; k < replies.size(); ++k) {
            std::vector<SimFault> here;
            // A fault only touches the reply frame whose index equals its FrameIndex; a fault
            // aimed past the last frame still counts as a hit but changes nothing.
            for (const auto& f : faults)
                if (f.FrameIndex == static_cast<int>(k)) here.push_back(f);
            const SendResult r = SendFrame(client, replies[k], here, split, delay);
            if (r == SendResult::Closed) return false;
            // Silenced skips the rest of this request's frames but keeps the connection open and
            // goes on parsing.
            if (r == SendResult::Silenced) break;
        }
    }
}

std::vector<SimFault> SimServerBase::ActiveFaults(const SimRequest& req)
{
    std::vector<SimFault> active;
    for (auto& fs : m_faults) {
        // Requests for other commands use up neither a hit nor a skip.
        if (fs.Fault.Command >= 0 && fs.Fault.Command != req.Command()) continue;
        if (fs.Fault.Times >= 0 && fs.Hits >= fs.Fault.Times) continue;
        // E.g. SkipRequests 1 and Times 1: the first matching request passes, the second is hit,
        // and later ones pass again.
        if (fs.Skipped < fs.Fault.SkipRequests) {
            ++fs.Skipped;
            continue;
        }
        ++fs.Hits;
        // An exhausted fault stays in the list and is never chosen again.
        active.push_back(fs.Fault);
    }
    return active;
}

SimServerBase::SendResult SimServerBase::SendFrame(int client, const SimFrame& frame,
                                                   const std::vector<SimFault>& faults, bool split,
                                                   std::chrono::microseconds delay)
{
    SimFrame f = frame;
    for (const auto& fault : faults) {
        // Frame changes come first, in fault order, so a later Replace discards an earlier
        // ShortReply; ShortReply never empties a payload.
        if (fault.Kind == SimFaultKind::Replace) f = fault.Replacement;
        if (fault.Kind == SimFaultKind::ShortReply && f.Payload.size() > 1) f.Payload.pop_back();
    }
    SimBytes bytes = f.Encode();
    bool truncate = false;
    for (const auto& fault : faults) {
        switch (fault.Kind) {
        // Silence and Close act where they appear among the faults, so a Delay listed before them
        // still sleeps first.
        case SimFaultKind::Silence: return SendResult::Silenced;
        case SimFaultKind::Close: return SendResult::Closed;
        case SimFaultKind::BadStart: bytes[0] = 'X'; break;
        case SimFaultKind::BadInverse: bytes[2] ^= 0x01; break;
        // bytes.size() - 3 is the low sum byte; adding one wraps at 0xFF.
        case SimFaultKind::BadSum: bytes[bytes.size() - 3] += 1; break;
        case SimFaultKind::BadEnd: bytes.back() = 'X'; break;
        case SimFaultKind::SplitBytes: split = true; break;
        case SimFaultKind::Truncate: truncate = true; break;
        case SimFaultKind::Delay: std::this_thread::sleep_for(std::chrono::milliseconds(fault.DelayMs)); break;
        case SimFaultKind::ShortReply:
        case SimFaultKind::Replace: break;
        }
    }
    // The general frame delay comes after any per-fault delay.
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
    if (truncate) {
        // Sends half the encoded bytes, rounded down, e.g. 3 of a 7-byte frame; the rest of the
        // reply is then silenced.
        WriteAll(client, bytes.data(), bytes.size() / 2);
        return SendResult::Silenced;
    }
    if (split) {
        for (std::uint8_t b : bytes) {
            if (!WriteAll(client, &b, 1)) return SendResult::Closed;
            // A 300 µs pause follows each byte, the last one included; a failed write reports the
            // connection as closed.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return SendResult::Sent;
    }
    return WriteAll(client, bytes.data(), bytes.size()) ? SendResult::Sent : SendResult::Closed;
}

bool SimServerBase::WriteAll(int fd, const std::uint8_t* data, std::size_t len)
{
    while (len > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        const ssize_t w = ::send(fd, data, len, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += w;
        // A partial send is resumed from where it stopped.
        len -= static_cast<std::size_t>(w);
    }
    return true;
}
