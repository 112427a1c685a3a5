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
// A peer's pings and timeouts: lost after at most two seconds of silence.
void Tune(ENetPeer* peer);
// "127.0.0.1:7386".
std::string Name(const ENetAddress& address);
// Looks a host's name up (numeric or by name); false when it has no address.
bool Resolve(const std::string& name, uint16_t port, ENetAddress& out);
bool Send(ENetPeer* peer, const void* data, size_t size);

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
