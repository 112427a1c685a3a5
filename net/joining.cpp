#include "net/joining.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/live.hpp"
#include "net/wire.hpp"
#include "platform/host/from_afar.hpp"
#include "platform/host/host.hpp"
#include "platform/host/presents.hpp"
#include "platform/pc/keyboard.hpp"
#include "platform/pc/gamepads.hpp"
#include "platform/pc/stop.hpp"
#include "record/player.hpp"
#include "record/recorder.hpp"

namespace joining {

namespace {

using Clock = std::chrono::steady_clock;

Options asked;
std::string hostName;
ENetHost* client = nullptr;
ENetPeer* hostPeer = nullptr;
wire::Bell bell;

// What the network thread hands the game's thread.
std::mutex inboxLock;
std::deque<tape::Record> inbox;
live::Stream stream;
bool gone = false;
std::string goneWhy;
// Where the host showed its pictures: after how many records of all, and
// the calls done then.
struct Shown {
    uint64_t records = 0;
    uint64_t done = 0;
};
std::deque<Shown> shownMarks;
uint64_t receivedRecords = 0;
// Records of the tape the host had made before we joined, played unseen.
uint64_t backlogBytes = 0, receivedBytes = 0;
std::atomic<uint64_t> backlogRecords{0};
std::atomic<bool> backlogIn{false};
// The game's thread's own: the records it took from the inbox, all at once.
std::deque<tape::Record> taking;
std::deque<Shown> showing;
uint64_t taken = 0;
// The first picture is shown as this machine has caught up, whatever the host's last was.
bool caughtUp = false;
// The exit code the host's program stopped with, from its end record.
int64_t hostExit = 0;

// When the last datagram of all came from the host.
std::atomic<uint32_t> heard{0};
int Intercept(ENetHost*, ENetEvent*) {
    heard = enet_time_get();
    return 0;
}

// Keys typed here, and what the pads here did, on their way to the host.
std::mutex outboxLock;
std::vector<uint8_t> outbox;
std::vector<live::PadMove> padOutbox;
std::atomic<bool> leaving{false};
std::atomic<bool> left{false};

// The match as a replay file: kept whole, for a report of a picture that
// differs, and written into --record as its blocks end.
live::Kept kept;
int recordFd = -1;

[[noreturn]] void NotJoined(const std::string& why) { wire::Stop(why, kNotJoined); }

// Into --record; a file that cannot take it is closed, with one line.
void WriteRecord(const uint8_t* data, size_t size) {
    if (recordFd < 0 || recorder::WriteAll(recordFd, data, size)) return;
    wire::Say("keeping the match in " + asked.record + " stopped: " + std::strerror(errno));
    close(recordFd);
    recordFd = -1;
}

void StartFile() {
    live::StartKept(kept);
    if (asked.record.empty()) return;
    std::string why;
    recordFd = recorder::OpenTarget(asked.record, why);
    if (recordFd < 0) wire::Say("cannot keep the match in " + asked.record + ": " + why);
    WriteRecord(kept.file.data(), kept.file.size());
}

// What the file grew by goes into --record too.
void WriteOn(size_t grown) { WriteRecord(kept.file.data() + kept.file.size() - grown, grown); }

void Gone(const std::string& why) {
    const std::lock_guard hold(inboxLock);
    if (gone || stream.stopped) return;
    gone = true;
    goneWhy = why;
}

// False when the host is to be hung up on.
bool TakeRecords(const ENetPacket* packet) {
    live::Records piece;
    if (!live::Decode(packet->data, packet->dataLength, piece)) {
        Gone("the host sent what no VUSK sends");
        return false;
    }
    std::vector<tape::Record> records;
    std::string error;
    {
        const std::lock_guard hold(inboxLock);
        error = live::Take(stream, piece, records);
        if (error.empty()) {
            if (receivedBytes < backlogBytes) backlogRecords += records.size();
            receivedBytes += piece.bytes.size();
            if (receivedBytes >= backlogBytes) backlogIn = true;
            for (tape::Record& r : records) {
                if (r.kind == tape::kEnd) hostExit = r.value;
                inbox.push_back(std::move(r));
            }
            receivedRecords += records.size();
            if (piece.shown) shownMarks.push_back({receivedRecords, piece.done});
            WriteOn(live::Keep(kept, piece));
        }
    }
    if (!error.empty()) {
        Gone("the host's tape is damaged: " + error);
        return false;
    }
    host::WakeFromAfar();
    return true;
}

void SendInput() {
    std::vector<uint8_t> pairs;
    std::vector<live::PadMove> moves;
    {
        const std::lock_guard hold(outboxLock);
        pairs.swap(outbox);
        moves.swap(padOutbox);
    }
    for (size_t at = 0; at < pairs.size(); at += live::kLargestFromJoiner - 2) {
        live::Keys keys;
        const size_t end = std::min(pairs.size(), at + live::kLargestFromJoiner - 2);
        keys.pairs.assign(pairs.begin() + static_cast<ptrdiff_t>(at), pairs.begin() + static_cast<ptrdiff_t>(end));
        const std::vector<uint8_t> message = live::Encode(keys);
        wire::Send(hostPeer, message.data(), message.size());
    }
    for (size_t at = 0; at < moves.size(); at += live::kMostPadMoves) {
        live::Pads pads;
        const size_t end = std::min(moves.size(), at + live::kMostPadMoves);
        pads.moves.assign(moves.begin() + static_cast<ptrdiff_t>(at), moves.begin() + static_cast<ptrdiff_t>(end));
        const std::vector<uint8_t> message = live::Encode(pads);
        wire::Send(hostPeer, message.data(), message.size());
    }
}

void ShowLink(uint32_t& shown) {
    const uint32_t rtt = hostPeer->roundTripTime;
    if (rtt == shown) return;
    shown = rtt;
    host::SetTitleFromAfar("joined " + hostName + ", " + std::to_string(rtt) + " ms");
}

// The network thread's end, the host gone: the game's thread hears of it.
void HangUp() {
    host::WakeFromAfar();
    left = true;
}

void Serve() {
    uint32_t shownRtt = UINT32_MAX;
    auto titled = Clock::now() - std::chrono::seconds(1);
    for (;;) {
        wire::Sleep(client, bell, wire::kIdleMs);
        ENetEvent event;
        while (enet_host_service(client, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                const bool ok = TakeRecords(event.packet);
                enet_packet_destroy(event.packet);
                if (!ok) {
                    enet_peer_disconnect_now(hostPeer, live::kLeaving);
                    return HangUp();
                }
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                Gone(event.data == live::kDropped ? "the host hung up on this machine"
                                                  : "the host was lost: no answer for 2 s");
                return HangUp();
            }
        }
        if (wire::Lost(heard.load())) {
            Gone("the host was lost: no answer for 2 s");
            enet_peer_reset(hostPeer);
            return HangUp();
        }
        SendInput();
        if (leaving.load()) {
            enet_peer_disconnect(hostPeer, live::kLeaving);
            enet_host_flush(client);
            left = true;
            return;
        }
        enet_host_flush(client);
        if (Clock::now() - titled >= std::chrono::seconds(1)) {
            titled = Clock::now();
            ShowLink(shownRtt);
        }
    }
}

// ---- The game's side ----

void CarryKeys() {
    uint8_t character = 0, scan = 0;
    bool any = false;
    while (TakeKeystroke(character, scan)) {
        if (asked.watch) continue;
        const std::lock_guard hold(outboxLock);
        outbox.push_back(character);
        outbox.push_back(scan);
        any = true;
    }
    if (any) wire::Ring(bell);
}

// The pads here steer through the host: it gives them the players next
// free in the whole match, and types for them.
void TellPad(int pad, live::PadNews news, uint8_t value) {
    {
        const std::lock_guard hold(outboxLock);
        padOutbox.push_back({static_cast<uint8_t>(pad), news, value});
    }
    wire::Ring(bell);
}
constexpr GamepadForwarding kForwarding{
    [](int pad) { TellPad(pad, live::kPlugged, 0); },
    [](int pad) { TellPad(pad, live::kPulled, 0); },
    [](int pad, int direction) { TellPad(pad, live::kPointed, static_cast<uint8_t>(direction + 1)); },
    [](int pad, GamepadButton button) {
        TellPad(pad, live::kPressed, static_cast<uint8_t>(live::kStart + (button - kPadStart)));
    },
};

// Says goodbye to the host, briefly.
void Leave() {
    leaving = true;
    wire::Ring(bell);
    for (int i = 0; i < 50 && !left.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void Finish() {
    const std::lock_guard hold(inboxLock);
    WriteOn(live::EndKept(kept));
    if (recordFd >= 0) close(recordFd);
    recordFd = -1;
}

[[noreturn]] void Lost(const std::string& why) {
    TellStopCause(why);
    player::Abandon(kHostGone);
}

bool Behind() { return !backlogIn.load() || taken < backlogRecords.load(); }

player::Got Next(tape::Record& out, uint64_t call) {
    for (;;) {
        // Where the host showed a picture, this machine shows the same one:
        // the records that drew it played, and the calls done then.
        if (!showing.empty() && taken == showing.front().records) {
            if (call <= showing.front().done) return player::Got::kNoneUpTo;
            showing.pop_front();
            if (!Behind()) host::PresentNow();
            continue;
        }
        if (!taking.empty()) {
            out = std::move(taking.front());
            taking.pop_front();
            ++taken;
            return player::Got::kRecord;
        }
        CarryKeys();
        {
            std::unique_lock hold(inboxLock);
            if (!inbox.empty() || !shownMarks.empty()) {
                taking.swap(inbox);
                showing.insert(showing.end(), shownMarks.begin(), shownMarks.end());
                shownMarks.clear();
                continue;
            }
            if (stream.done >= call) return player::Got::kNoneUpTo;
            if (stream.stopped) return player::Got::kEnd;
            if (gone) {
                const std::string why = goneWhy;
                hold.unlock();
                Lost(why);
            }
        }
        if (!caughtUp && !Behind()) {
            caughtUp = true;
            host::PresentNow();
        }
        // The window closed, or Ctrl-Break: this machine leaves the match.
        if (BreakRaised()) player::Abandon(255);
        // The network thread wakes it for news, as keys and window events do.
        host::WaitForInput(host::kNoDeadline);
    }
}

std::string Stamp() {
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    return when;
}

[[noreturn]] void Differs(int picture, const std::string& where) {
    Leave();
    std::string report = "vusk-mismatch-" + Stamp() + ".vrp";
    {
        const std::lock_guard hold(inboxLock);
        WriteOn(live::EndKept(kept));
        const int fd = open(report.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        const bool ok = fd >= 0 && recorder::WriteAll(fd, kept.file.data(), kept.file.size());
        if (fd >= 0) close(fd);
        if (!ok) report.clear();
    }
    TellStopCause("picture " + std::to_string(picture) + where + " differs from the host's" +
        (report.empty() ? "" : "; what came is kept in " + report + " for a bug report"));
    Finish();
    Halt(kDiffers);
}

// The end of the play: the host's own end is ours, and a host that stopped
// otherwise than by its settings screen's quit is one line.
int Ending(int code) {
    if (code == 255) {
        Leave();
    } else {
        host::PresentNow();  // the host's last picture
        const std::lock_guard hold(inboxLock);
        if (stream.stopped && hostExit != 0) {
            TellStopCause("the host stopped, with exit code " + std::to_string(hostExit));
            code = kHostGone;
        }
    }
    Finish();
    return code;
}

// Asks the local network for the match with the code: a query broadcast
// a few times, and the first host whose answer knows the code.
bool Find(const std::string& broadcast, uint16_t port, const std::string& code, ENetAddress& found) {
    const ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) NotJoined("cannot look for the match: no network socket");
    enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1);
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress to{};
    if (!wire::Resolve(broadcast, port, to)) NotJoined("cannot look for the match: no address " + broadcast);
    const uint64_t nonce = wire::Random();
    uint8_t query[live::kQuerySize];
    live::EncodeQuery(nonce, query);
    bool ok = false;
    for (int ask = 0; ask < 5 && !ok; ++ask) {
        ENetBuffer out{query, sizeof query};
        enet_socket_send(socket, &to, &out, 1);
        const auto until = Clock::now() + std::chrono::milliseconds(300);
        while (!ok && Clock::now() < until) {
            enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (enet_socket_wait(socket, &wait, static_cast<enet_uint32>(std::max<int64_t>(left, 1))) != 0 ||
                !(wait & ENET_SOCKET_WAIT_RECEIVE))
                continue;
            uint8_t answer[64];
            ENetBuffer in{answer, sizeof answer};
            ENetAddress from{};
            const int got = enet_socket_receive(socket, &from, &in, 1);
            uint16_t hostPort = 0;
            uint64_t hash = 0;
            if (got > 0 && live::DecodeAnswer(answer, static_cast<size_t>(got), nonce, hostPort, hash) &&
                hash == live::CodeHash(code, nonce)) {
                found = from;
                found.port = hostPort;
                ok = true;
            }
        }
    }
    enet_socket_destroy(socket);
    return ok;
}

// The code, typed into the window when the command line did not give it
// (the desktop's join action): digits, Backspace, Enter; Esc or the close
// button joins nothing.
std::string AskForCode() {
    if (!host::OpenDisplay()) NotJoined("cannot ask for the match's code without a display: give it with --code");
    std::string code;
    std::string shown = "?";
    for (;;) {
        if (BreakRaised()) NotJoined("not joined: the window was closed");
        uint8_t character = 0, scan = 0;
        while (TakeKeystroke(character, scan)) {
            if (character >= '0' && character <= '9' && code.size() < 8) code += static_cast<char>(character);
            if (character == 8 && !code.empty()) code.pop_back();
            if (character == 27) NotJoined("not joined: no code was typed");
            if (character == 13 && !code.empty()) {
                host::SetTitleFromAfar("looking for the match with code " + code);
                return code;
            }
        }
        const std::string words = "join a match: type its code, then Enter" + (code.empty() ? "" : ": " + code);
        if (words != shown) host::SetTitleFromAfar(shown = words);
        host::WaitForInput(host::kNoDeadline);
    }
}

}  // namespace

void Join(const Options& given) {
    asked = given;
    if (asked.code.empty()) asked.code = AskForCode();
    const Options& options = asked;
    std::string why;
    if (!wire::StartEnet(why) || !wire::Open(bell)) NotJoined("cannot join: " + why);
    const uint16_t port = options.port ? options.port : live::kDefaultPort;
    ENetAddress address{};
    if (options.host.empty()) {
        if (!Find(options.broadcast, port, options.code, address))
            NotJoined("found no match with code " + options.code + " on the local network (at " + options.broadcast +
                      ", port " + std::to_string(port) + ")");
        hostName = wire::Name(address);
    } else {
        if (!wire::Resolve(options.host, port, address)) NotJoined("cannot join " + options.host + ": no such host");
        hostName = options.host;
        if (options.port) {
            hostName += ':';
            hostName += std::to_string(port);
        }
    }
    client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!client) NotJoined("cannot join: no network socket");
    hostPeer = enet_host_connect(client, &address, 1, 0);
    if (!hostPeer) NotJoined("cannot join: no network socket");
    wire::Tune(hostPeer);
    client->intercept = &Intercept;
    ENetEvent event;
    if (wire::Service(client, event, 3000) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT)
        NotJoined("cannot join " + hostName + ": no answer (is a match hosted there, and the port open?)");
    live::Hello hello;
    hello.program = std::string(tape::ProgramVersion());
    hello.code = options.code;
    hello.role = options.watch ? live::kWatcher : live::kPlayer;
    const std::vector<uint8_t> message = live::Encode(hello);
    wire::Send(hostPeer, message.data(), message.size());
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || wire::Service(client, event, static_cast<uint32_t>(left)) <= 0)
            NotJoined("cannot join " + hostName + ": it did not answer the greeting");
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) NotJoined("cannot join " + hostName + ": it hung up");
        if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
        live::Refusal refusal{};
        const ENetPacket* packet = event.packet;
        const bool welcomed = live::DecodeWelcome(packet->data, packet->dataLength, backlogBytes);
        const bool refused = !welcomed && live::DecodeRefused(packet->data, packet->dataLength, refusal);
        enet_packet_destroy(event.packet);
        if (refused) NotJoined(hostName + " refused to let us join: " + live::RefusalWords(refusal));
        if (!welcomed) NotJoined("cannot join " + hostName + ": it is no VUSK match");
        backlogIn = backlogBytes == 0;
        break;
    }
    heard = enet_time_get();
    wire::Say("joined " + hostName + (options.watch ? " to watch" : ""));
    StartFile();
    // A watcher's pads type here, and nothing it types goes anywhere.
    if (!options.watch) ForwardGamepads(&kForwarding);
    std::thread(&Serve).detach();
}

void StartPlaying(const std::string& driverDirectory) {
    player::Options options;
    options.name = hostName;
    options.driverDirectory = driverDirectory;
    options.live = true;
    host::PresentOnlyWhenTold();
    options.behind = &Behind;
    options.differs = &Differs;
    options.ending = &Ending;
    player::Start(&Next, std::move(options));
}

}  // namespace joining
