#include "net/hosting.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/live.hpp"
#include "net/wire.hpp"
#include "platform/host/from_afar.hpp"
#include "platform/host/host.hpp"
#include "platform/host/presents.hpp"
#include "platform/pc/gamepads.hpp"
#include "platform/pc/steering_keys.hpp"
#include "record/tape.hpp"

namespace hosting {

namespace {

using Clock = std::chrono::steady_clock;

// The records so far, kept whole for machines that join late.
std::mutex tapeLock;
std::vector<uint8_t> tapeSoFar;
std::vector<size_t> blockEnds;
bool stopped = false;
std::atomic<uint64_t> doneCalls{0};
// The host window's last new picture: how much of the tape had drawn it,
// and the calls done then.
struct Shown {
    uint64_t serial = 0;
    size_t bytes = 0;
    uint64_t done = 0;
} lastShown;

// From the game's thread: records wait (sent within a couple of
// milliseconds), or the game waits (sent at once).
std::atomic<bool> dirty{false}, urgent{false};
std::atomic<int> joinedCount{0};
constexpr auto kDirtyWait = std::chrono::milliseconds(2);

// Written by the network thread when the last of the tape is out.
std::mutex endLock;
std::condition_variable endSeen;
bool ended = false;

wire::Bell bell;
ENetHost* server = nullptr;
uint16_t port = 0;
std::string code;

// What a joiner may send: a human's typing and pads' moves, with room.
constexpr int kMostKeysASecond = 100;
constexpr auto kHelloWithin = std::chrono::seconds(3);

struct Joiner {
    ENetPeer* peer = nullptr;
    std::string name;
    bool joined = false, refused = false;
    live::Role role = live::kPlayer;
    size_t sent = 0, endsSent = 0;
    uint64_t doneSent = 0, shownSent = 0;
    bool stopSent = false;
    Clock::time_point since = Clock::now();
    int keysThisSecond = 0;
    Clock::time_point second = Clock::now();
    uint32_t heard = enet_time_get();
    int64_t serial = 0;
};
std::vector<Joiner*> joiners;
int64_t joinersEver = 0;

// A joiner's pad as the host's gamepads know it: no pad here has a negative id.
int64_t PadId(const Joiner& j, int pad) { return -(j.serial * 8 + pad); }

void ShowMachines() {
    const int machines = 1 + joinedCount.load();
    host::SetTitleFromAfar("hosting, code " + code + ", " + std::to_string(machines) +
                           (machines == 1 ? " machine" : " machines"));
}

std::string MakeCode() { return std::to_string(1000 + wire::Random() % 9000); }

// Sends the joiner what it lacks of the tape: one message a block, the
// calls done with the last; the host's last picture is told after the
// records that drew it, with the calls done then.
void SendTape(Joiner& j) {
    const uint64_t done = doneCalls.load();
    for (;;) {
        live::Records piece;
        {
            const std::lock_guard hold(tapeLock);
            const size_t size = tapeSoFar.size();
            const bool blockEnd = j.endsSent < blockEnds.size();
            size_t cut = blockEnd ? blockEnds[j.endsSent] : size;
            // A picture whose records it has already had is past: the next one will do.
            const bool show = lastShown.serial > j.shownSent && lastShown.bytes >= j.sent && lastShown.bytes <= cut;
            if (show) cut = lastShown.bytes;
            if (!show && j.sent == cut && !blockEnd && done <= j.doneSent && (!stopped || j.stopSent)) return;
            piece.bytes.assign(tapeSoFar.begin() + static_cast<ptrdiff_t>(j.sent),
                               tapeSoFar.begin() + static_cast<ptrdiff_t>(cut));
            piece.blockEnds = blockEnd && cut == blockEnds[j.endsSent];
            j.sent = cut;
            j.endsSent += piece.blockEnds ? 1 : 0;
            if (show) {
                piece.shown = true;
                piece.done = lastShown.done;
                j.shownSent = lastShown.serial;
            } else if (cut == size) {
                piece.done = done;
                piece.stops = stopped;
            }
        }
        const std::vector<uint8_t> message = live::Encode(piece);
        wire::Send(j.peer, message.data(), message.size());
        j.doneSent = std::max(j.doneSent, piece.done);
        j.stopSent = j.stopSent || piece.stops;
    }
}

void Forget(Joiner* j) {
    if (j->joined) {
        --joinedCount;
        ShowMachines();
        // Its players are free for the next pads.
        for (int pad = 1; pad <= kSteeringPlayers; ++pad) host::PadFromAfar(PadId(*j, pad), host::PadNews::kPulled, 0);
    }
    j->peer->data = nullptr;
    joiners.erase(std::find(joiners.begin(), joiners.end(), j));
    delete j;
}

void Refuse(Joiner& j, live::Refusal why) {
    wire::Say("refused " + j.name + ": " + live::RefusalWords(why));
    const std::vector<uint8_t> message = live::EncodeRefused(why);
    wire::Send(j.peer, message.data(), message.size());
    enet_peer_disconnect_later(j.peer, 0);
    j.refused = true;
}

// A peer that breaks the rules goes at once; nothing it sent is kept.
void Drop(Joiner* j, const char* why) {
    wire::Say("dropped " + j->name + ": " + why);
    enet_peer_disconnect_now(j->peer, live::kDropped);
    Forget(j);
}

void Greet(Joiner& j, const uint8_t* data, size_t size) {
    live::Hello hello;
    if (!live::Decode(data, size, hello)) return Refuse(j, live::kNotUnderstood);
    if (hello.protocol != live::kProtocol || hello.program != tape::ProgramVersion())
        return Refuse(j, live::kOtherVersion);
    if (hello.code != code) return Refuse(j, live::kWrongCode);
    if (1 + joinedCount.load() >= live::kMostMachines) return Refuse(j, live::kFull);
    j.joined = true;
    j.role = hello.role;
    j.serial = ++joinersEver;
    size_t backlog = 0;
    {
        const std::lock_guard hold(tapeLock);
        backlog = tapeSoFar.size();
    }
    const std::vector<uint8_t> welcome = live::EncodeWelcome(backlog);
    wire::Send(j.peer, welcome.data(), welcome.size());
    ++joinedCount;
    wire::Say(j.name + " joined" + (hello.role == live::kWatcher ? " to watch" : ""));
    ShowMachines();
    SendTape(j);
}

// False, the joiner dropped, when this second's keys and moves are too many.
bool Counted(Joiner* j, size_t count) {
    const auto now = Clock::now();
    if (now - j->second >= std::chrono::seconds(1)) {
        j->second = now;
        j->keysThisSecond = 0;
    }
    j->keysThisSecond += static_cast<int>(count);
    if (j->keysThisSecond <= kMostKeysASecond) return true;
    Drop(j, "a flood of keys");
    return false;
}

// A joiner's keys, and the moves of its pads, as if made here.
void TakeInput(Joiner* j, const uint8_t* data, size_t size) {
    live::Keys keys;
    live::Pads pads;
    if (j->role != live::kPlayer) return Drop(j, "it sent what no VUSK sends");
    if (live::Decode(data, size, keys)) {
        if (!Counted(j, keys.pairs.size() / 2)) return;
        for (size_t i = 0; i + 1 < keys.pairs.size(); i += 2) host::PushKeyFromAfar(keys.pairs[i], keys.pairs[i + 1]);
    } else if (live::Decode(data, size, pads)) {
        if (!Counted(j, pads.moves.size())) return;
        for (const live::PadMove& m : pads.moves) {
            switch (m.news) {
                case live::kPlugged: host::PadFromAfar(PadId(*j, m.pad), host::PadNews::kPlugged, 0); break;
                case live::kPulled: host::PadFromAfar(PadId(*j, m.pad), host::PadNews::kPulled, 0); break;
                case live::kPointed:
                    host::PadFromAfar(PadId(*j, m.pad), host::PadNews::kPointed, m.value - 1);  // a SteeringDirection
                    break;
                case live::kPressed:
                    host::PadFromAfar(PadId(*j, m.pad), host::PadNews::kPressed, kPadStart + (m.value - live::kStart));
                    break;
            }
        }
    } else {
        Drop(j, "it sent what no VUSK sends");
    }
}

void Handle(const ENetEvent& event) {
    auto* j = static_cast<Joiner*>(event.peer->data);
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            wire::Tune(event.peer);
            j = new Joiner;
            j->peer = event.peer;
            j->name = wire::Name(event.peer->address);
            event.peer->data = j;
            joiners.push_back(j);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            const ENetPacket* packet = event.packet;
            if (!j || j->refused) {
            } else if (packet->dataLength > live::kLargestFromJoiner) {
                Drop(j, "it sent what no VUSK sends");
            } else if (!j->joined) {
                Greet(*j, packet->data, packet->dataLength);
            } else {
                TakeInput(j, packet->data, packet->dataLength);
            }
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
            if (!j) break;
            if (j->joined) wire::Say(j->name + (event.data == live::kLeaving ? " left the match" : " was lost: no answer for 2 s"));
            Forget(j);
            break;
        case ENET_EVENT_TYPE_NONE: break;
    }
}

// Answers a query from the local network; every other datagram is ENet's,
// and tells that its sender is there.
int Intercept(ENetHost* host, ENetEvent*) {
    uint64_t nonce = 0;
    if (!live::DecodeQuery(host->receivedData, host->receivedDataLength, nonce)) {
        for (Joiner* j : joiners)
            if (j->peer->address.host == host->receivedAddress.host && j->peer->address.port == host->receivedAddress.port)
                j->heard = enet_time_get();
        return 0;
    }
    uint8_t answer[live::kAnswerSize];
    live::EncodeAnswer(nonce, port, live::CodeHash(code, nonce), answer);
    ENetBuffer buffer{answer, sizeof answer};
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
    return 1;
}

bool AllOut() {
    for (const Joiner* j : joiners)
        if (j->joined && (j->peer->reliableDataInTransit > 0 || !enet_list_empty(&j->peer->outgoingCommands) ||
                          !enet_list_empty(&j->peer->sentReliableCommands)))
            return false;
    return true;
}

void Serve() {
    auto dirtySince = Clock::time_point::max();
    auto endBy = Clock::time_point::max();
    for (;;) {
        auto now = Clock::now();
        int ms = joiners.empty() ? 1000 : wire::kIdleMs;
        if (dirtySince != Clock::time_point::max())
            ms = static_cast<int>(std::clamp<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(dirtySince + kDirtyWait - now).count(), 0, ms));
        if (endBy != Clock::time_point::max()) ms = std::min(ms, 5);
        wire::Sleep(server, bell, ms);
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) Handle(event);
        now = Clock::now();
        for (size_t i = joiners.size(); i-- > 0;) {
            Joiner* j = joiners[i];
            if (j->refused && now - j->since > kHelloWithin) {
                // It was told why; it need not hear the goodbye.
                enet_peer_reset(j->peer);
                Forget(j);
            } else if (!j->joined && !j->refused && now - j->since > kHelloWithin) {
                Drop(j, "it said nothing");
            } else if (j->joined && wire::Lost(j->heard)) {
                wire::Say(j->name + " was lost: no answer for 2 s");
                enet_peer_reset(j->peer);
                Forget(j);
            }
        }
        bool send = urgent.exchange(false);
        if (dirty.load() && dirtySince == Clock::time_point::max()) dirtySince = now;
        if (dirtySince != Clock::time_point::max() && now - dirtySince >= kDirtyWait) send = true;
        if (send) {
            dirty = false;
            dirtySince = Clock::time_point::max();
            for (Joiner* j : joiners)
                if (j->joined) SendTape(*j);
        }
        enet_host_flush(server);
        bool stop = false;
        {
            const std::lock_guard hold(tapeLock);
            stop = stopped;
        }
        // The end: the last of the tape delivered (or a second gone), then goodbye.
        if (stop && endBy == Clock::time_point::max()) endBy = now + std::chrono::seconds(1);
        if (stop && (AllOut() || now >= endBy)) {
            for (Joiner* j : joiners) enet_peer_disconnect(j->peer, 0);
            enet_host_flush(server);
            const std::lock_guard hold(endLock);
            ended = true;
            endSeen.notify_all();
            return;
        }
    }
}

// The host's window showed a new picture: the joiners show it at once too.
void Presented() {
    if (joinedCount.load() == 0) return;
    {
        const std::lock_guard hold(tapeLock);
        lastShown = {lastShown.serial + 1, tapeSoFar.size(), doneCalls.load()};
    }
    if (!urgent.exchange(true)) wire::Ring(bell);
}

}  // namespace

void Open(uint16_t portAsked) {
    std::string why;
    port = portAsked;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!wire::StartEnet(why) || !wire::Open(bell)) {
        wire::Stop("cannot host: " + (why.empty() ? std::string("no wake-up for the network thread") : why), 1);
    }
    // Room for a few more than the match takes, so that they hear why not.
    server = enet_host_create(&address, live::kMostMachines + 4, 1, 0, 0);
    if (!server) {
        wire::Stop("cannot host on port " + std::to_string(port) + ": it is taken, or not ours to take", 1);
    }
    server->intercept = &Intercept;
    code = MakeCode();
    wire::Say("hosting on port " + std::to_string(port) + ", code " + code);
    ShowMachines();
    host::OnPresented(&Presented);
    std::thread(&Serve).detach();
}

void Follow(const uint8_t* bytes, size_t count, uint64_t done, recorder::Mark mark) {
    if (count > 0 || mark == recorder::Mark::kBlockEnd || mark == recorder::Mark::kStop) {
        const std::lock_guard hold(tapeLock);
        tapeSoFar.insert(tapeSoFar.end(), bytes, bytes + count);
        if (mark == recorder::Mark::kBlockEnd) blockEnds.push_back(tapeSoFar.size());
        if (mark == recorder::Mark::kStop) stopped = true;
    }
    doneCalls = done;
    if (joinedCount.load() == 0 && mark != recorder::Mark::kStop) return;
    if (mark == recorder::Mark::kWait || mark == recorder::Mark::kStop) {
        if (!urgent.exchange(true)) wire::Ring(bell);
    } else if (count > 0 && !dirty.exchange(true)) {
        wire::Ring(bell);
    }
    if (mark == recorder::Mark::kStop) {
        // The joiners get the end before this program does.
        std::unique_lock hold(endLock);
        endSeen.wait_for(hold, std::chrono::milliseconds(1500), [] { return ended; });
    }
}

}  // namespace hosting
