// What hosting and joining share: ENet set up once, peers that are noticed
// lost within two seconds, and a network thread that sleeps on its socket
// and on a wake-up from the game's thread.
#pragma once
#include <enet/enet.h>

#include <cstdint>
#include <string>

namespace wire {

// False with why when ENet cannot start.
bool StartEnet(std::string& why);
// ENet's own timeouts left long: a lost datagram's resends back off, and a
// few lost in a row must not end a match. A peer is lost when no datagram
// at all came from it for two seconds (Lost), while ENet pings a peer that
// said nothing for 400 ms. Two seconds that this network thread was awake
// for: after it stood still (a stalled or suspended machine, seen as a
// Sleep far longer than asked) its peers have two seconds from its waking.
void Tune(ENetPeer* peer);
bool Lost(uint32_t lastHeard);
// How long a network thread sleeps at most while a peer is there: a ping's
// interval, which is also what ENet's resends and the loss check ask.
inline constexpr int kIdleMs = 400;
// enet_host_service for up to ms, in slices: ENet resends only as it is
// serviced, not while it waits.
int Service(ENetHost* host, ENetEvent& event, uint32_t ms);
// "127.0.0.1:7386".
std::string Name(const ENetAddress& address);
// Looks a host's name up (numeric or by name); false when it has no address.
bool Resolve(const std::string& name, uint16_t port, ENetAddress& out);
bool Send(ENetPeer* peer, const void* data, size_t size);

// One line on standard error: "vusk: line".
void Say(const std::string& line);
// The program stops before its match with the line, which the stop's
// message box shows too, and the exit code.
[[noreturn]] void Stop(const std::string& line, int code);
// Random bits from the system, for a match's code and a query's nonce.
uint64_t Random();

// A wake-up for the network thread: any thread rings, the thread waits.
struct Bell {
    int fd = -1;
};
bool Open(Bell& bell);
void Ring(Bell& bell);
// Sleeps until the socket has a datagram, the bell rang, or the time
// (milliseconds) passed; takes the rings.
void Sleep(ENetHost* host, Bell& bell, int ms);

}  // namespace wire
