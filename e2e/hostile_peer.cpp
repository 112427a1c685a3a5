// A peer that breaks the rules of a network match, for the e2e tests:
//   hostile_peer PORT CODE VERSION WAY
// WAY: garbage (a first message no VUSK sends), huge (a 64 KiB message),
// flood (a good hello, then keys far faster than anyone types), pads (a good
// hello, then the moves of a fifth pad), pad-flood (a good hello, then pad
// moves far faster than anyone plays). Prints what
// the host did: "refused N", "dropped" (hung up on), or "kept".
#include <enet/enet.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/live.hpp"

namespace {

bool Send(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    return enet_peer_send(peer, 0, packet) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || enet_initialize() != 0) return 2;
    const std::string way = argv[4];
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = static_cast<uint16_t>(std::atoi(argv[1]));
    ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetPeer* peer = enet_host_connect(client, &address, 1, 0);
    ENetEvent event;
    if (enet_host_service(client, &event, 3000) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT) return 3;
    live::Hello hello;
    hello.program = argv[3];
    hello.code = argv[2];
    if (way == "garbage") Send(peer, {live::kHello, 0xFF});
    if (way == "huge") Send(peer, std::vector<uint8_t>(65536, live::kKeys));
    if (way == "flood") {
        Send(peer, live::Encode(hello));
        live::Keys keys;
        for (int i = 0; i < 100; ++i) keys.pairs.insert(keys.pairs.end(), {'x', 45});
        for (int i = 0; i < 20; ++i) Send(peer, live::Encode(keys));
    }
    if (way == "pads") {
        Send(peer, live::Encode(hello));
        Send(peer, {live::kPads, 5, live::kPlugged, 0});
    }
    if (way == "pad-flood") {
        Send(peer, live::Encode(hello));
        live::Pads pads;
        for (int i = 0; i < 100; ++i) pads.moves.push_back({1, live::kPointed, static_cast<uint8_t>(1 + i % 4)});
        for (int i = 0; i < 20; ++i) Send(peer, live::Encode(pads));
    }
    // What the host does within three seconds.
    for (int slice = 0; slice < 150; ++slice) {
        while (enet_host_service(client, &event, 20) > 0) {
            live::Refusal why{};
            if (event.type == ENET_EVENT_TYPE_RECEIVE &&
                live::DecodeRefused(event.packet->data, event.packet->dataLength, why)) {
                std::printf("refused %d\n", why);
                return 0;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                std::puts("dropped");
                return 0;
            }
        }
    }
    std::puts("kept");
    return 0;
}
