// The floor of an idle network link: two ENet ends that only keep the link
// alive, as a host and a joiner do (each pings a peer silent for 400 ms)
// and block in ENet between datagrams. Nothing else: no game, no window.
//   floor_net host PORT      serves on 127.0.0.1:PORT until killed
//   floor_net join PORT      connects to it and stays until killed
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr enet_uint32 kPingMs = 400;
constexpr enet_uint32 kWaitMs = 400;

int Usage() {
    std::fputs("usage: floor_net host PORT | join PORT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return Usage();
    const bool hosting = std::strcmp(argv[1], "host") == 0;
    if (!hosting && std::strcmp(argv[1], "join") != 0) return Usage();
    if (enet_initialize() != 0) return 1;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<enet_uint16>(std::atoi(argv[2]));
    ENetHost* host = hosting ? enet_host_create(&address, 1, 1, 0, 0) : enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host) {
        std::fputs("floor_net: no socket\n", stderr);
        return 1;
    }
    if (!hosting) {
        ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
        if (!peer) return 1;
        enet_peer_ping_interval(peer, kPingMs);
    }
    for (;;) {
        ENetEvent event;
        if (enet_host_service(host, &event, kWaitMs) < 0) return 1;
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            enet_peer_ping_interval(event.peer, kPingMs);
            std::puts("connected");
            std::fflush(stdout);
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
}
