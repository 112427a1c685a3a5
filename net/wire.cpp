/*
 * Puts ENet and an eventfd to work for the network threads. StartEnet has to succeed before the
 * other ENet calls; Tune then sets a peer's ping and timeouts, and Lost judges the peer by when it
 * was last heard. Sleep notes a stall in two thread-local variables that Lost reads, so the grace
 * after a stall holds only on the thread that slept.
 */
#include "net/wire.hpp"

#include "platform/host/host.hpp"
#include "platform/pc/stop.hpp"

#include <enet/time.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace wire {

namespace {
constexpr uint32_t kPingMs = 400;
constexpr uint32_t kSilentMs = 2000;
constexpr uint32_t kLeastTimeoutMs = 5000, kMostTimeoutMs = 30000;
constexpr uint32_t kSliceMs = 20;
// A sleep that ends this much later than asked: the process or its machine
// stood still meanwhile (a stall, a suspend), and so did the peers' news.
constexpr uint32_t kStalledMs = 1000;
// When this network thread last woke from such a sleep.
thread_local bool stalled = false;
thread_local uint32_t wokeAt = 0;
}  // namespace

bool StartEnet(std::string& why) {
    // The static makes enet_initialize run once; later calls repeat its outcome.
    static const bool started = enet_initialize() == 0;
    if (!started) why = "the network library would not start";
    return started;
}

void Tune(ENetPeer* peer) {
    enet_peer_ping_interval(peer, kPingMs);
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, kLeastTimeoutMs, kMostTimeoutMs);
}

bool Lost(uint32_t lastHeard) {
    const uint32_t now = enet_time_get();
    // stalled stays true once set, so the age of wokeAt ends the grace: woken at 10000, a peer
    // cannot be lost up to 12000, and from 12001 lastHeard alone decides.
    if (stalled && ENET_TIME_DIFFERENCE(now, wokeAt) <= kSilentMs) return false;
    return ENET_TIME_DIFFERENCE(now, lastHeard) > kSilentMs;
}

int Service(ENetHost* host, ENetEvent& event, uint32_t ms) {
    const enet_uint32 end = enet_time_get() + ms;
    for (;;) {
        const enet_uint32 now = enet_time_get();
        const enet_uint32 left = ENET_TIME_LESS(now, end) ? ENET_TIME_DIFFERENCE(end, now) : 0;
        // For ms = 50 the slices are 20, 20 and about 10, then a last call with 0. With ms = 0 the
        // host is still serviced once.
        const int got = enet_host_service(host, &event, std::min(left, kSliceMs));
        if (got != 0 || left == 0) return got;
    }
}

std::string Name(const ENetAddress& address) {
    char ip[64] = "?";
    enet_address_get_host_ip(&address, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(address.port);
}

bool Resolve(const std::string& name, uint16_t port, ENetAddress& out) {
    out.port = port;
    return enet_address_set_host(&out, name.c_str()) == 0;
}

bool Send(ENetPeer* peer, const void* data, size_t size) {
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    if (enet_peer_send(peer, 0, packet) == 0) return true;
    // ENet owns the packet only after a successful send; a refused one is still ours to free.
    enet_packet_destroy(packet);
    return false;
}

void Stop(const std::string& line, int code) {
    TellStopCause(line);
    host::Shutdown();
    host::Exit(code);
}

void Say(const std::string& line) {
    const std::string text = "vusk: " + line + "\n";
    [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
}

uint64_t Random() {
    uint64_t bits = 0;
    while (getrandom(&bits, sizeof bits, 0) != sizeof bits) {
    }
    return bits;
}

bool Open(Bell& bell) {
    bell.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return bell.fd >= 0;
}

void Ring(Bell& bell) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(bell.fd, &one, sizeof one);
}

void Sleep(ENetHost* host, Bell& bell, int ms) {
    pollfd fds[2] = {{static_cast<int>(host->socket), POLLIN, 0}, {bell.fd, POLLIN, 0}};
    const uint32_t before = enet_time_get();
    if (poll(fds, 2, ms) > 0 && fds[1].revents) {
        // One read takes the whole count and sets it to 0, so several rings cost one wake-up. Left
        // unread, the bell would end the next poll at once.
        uint64_t rings = 0;
        [[maybe_unused]] const ssize_t n = read(bell.fd, &rings, sizeof rings);
    }
    const uint32_t now = enet_time_get();
    if (ENET_TIME_DIFFERENCE(now, before) > static_cast<uint32_t>(ms) + kStalledMs) {
        stalled = true;
        wokeAt = now;
    }
}

}  // namespace wire
