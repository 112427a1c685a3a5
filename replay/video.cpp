/*
 * Pipes raw RGB pictures of the headless screen to an ffmpeg child process. StartVideo checks the
 * request, makes the part file and starts the encoder; AddFrames then counts the replay's frames
 * and writes those inside the cut; FinishVideo ends the input and waits. A WebM needs a second
 * ffmpeg run, which joins the pictures with the sound rendered from the speaker's log, while a GIF
 * is complete after the first. The state is file-level so that the signal and exit handlers can
 * reach the child and the paths, and it serves one video per process.
 */
#include "replay/video.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/driver_file.hpp"
#include "platform/pc/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "platform/pc/shown.hpp"
#include "record/tape.hpp"
#include "platform/host/speaker_wave.hpp"

extern char** environ;

namespace {

constexpr int kRate = 48000;
constexpr int kWidth = kScreenWidth, kHeight = kScreenHeight;

// workDir stays empty until the directory exists, which tells RemoveWork whether there is one to
// remove.
std::string ffmpegPath, outPath, workDir;
// The video being made, beside OUT; and the work directory's files.
std::string partPath, palettePath, framesPath, tunePath;
bool gif = false;
pid_t encoder = -1;
// The ffmpeg now running, for a signal to stop.
volatile pid_t running = -1;
// Set once the video has its name: a signal leaves it then.
volatile sig_atomic_t placed = 0;
// Write end of the encoder's standard input, -1 while there is none.
int pipeFd = -1;
// Set by the first failed write: later pictures are dropped and FinishVideo reports the failure.
bool pipeBroken = false;
int64_t frameAt = 0;  // frames of the replay so far
// The cut as replay frames, the first included and the end not; INT64_MAX means up to wherever the
// replay stops.
int64_t firstFrame = 0, endFrame = INT64_MAX;
DriverFile driverFile{};
// One converted picture, used again for each one: 640 * 480 * 3 = 921600 bytes.
std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);

// Runs ffmpeg with the arguments; its standard input is a pipe (pipeFd)
// when piped, else /dev/null.
pid_t Spawn(const std::vector<std::string>& args, bool piped) {
    // The pointers borrow from ffmpegPath and args, which both outlive the posix_spawn call; the
    // null at the end is required by it.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(ffmpegPath.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (piped) {
        // Close-on-exec leaves the child only the copy made on its standard input. If it also
        // inherited the write end, it would never see the end of its own input.
        if (pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    // Our standard output carries the report; ffmpeg's chatter goes to standard error.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, ffmpegPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy of the read end. Were ours left open, writing after ffmpeg's
    // death would fill the pipe and block instead of failing.
    if (piped) {
        ::close(fds[0]);
        if (error != 0) ::close(fds[1]);
        else pipeFd = fds[1];
    }
    if (error == 0) running = pid;
    return error == 0 ? pid : -1;
}

// True only for a normal exit with status 0; death by a signal counts as failure.
bool Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A reaped pid can be given to another process, so RemoveWork must not find it here any more.
    running = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Async-signal-safe: what was made goes, ffmpeg first, so that it writes
// nothing after.
void RemoveWork() {
    // This also runs at exit and after failures, so it may run more than once: a second pass finds
    // the files gone and its unlink calls simply fail.
    if (const pid_t pid = running; pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The files go before the directory, since rmdir removes only an empty one.
    for (const std::string* path : {&palettePath, &framesPath, &tunePath})
        if (!path->empty()) ::unlink(path->c_str());
    if (!workDir.empty()) ::rmdir(workDir.c_str());
    if (!placed && !partPath.empty()) ::unlink(partPath.c_str());
}

void OnStopSignal(int signal) {
    // _exit skips the atexit handlers, so the cleaning is called here by hand. SIGINT, number 2,
    // ends the program with 130.
    RemoveWork();
    ::_exit(128 + signal);
}

// 12345 frames as "2 h 57 min", "2 min 56 s" or "12.3 s".
std::string Length(int64_t frames) {
    // Whole seconds, the rest dropped: at 70 frames a second 12345 frames are 176 s, shown as "2
    // min 56 s", and 743400 frames are 10620 s, shown as "2 h 57 min".
    const int64_t s = frames / tape::kFramesPerSecond;
    char text[64];
    if (s >= 3600) std::snprintf(text, sizeof text, "%lld h %lld min", static_cast<long long>(s / 3600),
                                 static_cast<long long>(s / 60 % 60));
    else if (s >= 60) std::snprintf(text, sizeof text, "%lld min %lld s", static_cast<long long>(s / 60),
                                    static_cast<long long>(s % 60));
    else std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / tape::kFramesPerSecond);
    return text;
}

// Makes the file that becomes the video, beside OUT, so that it can take
// OUT's name at the end; finds at once that OUT cannot be written.
std::string MakePart(const std::string& out) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link that points nowhere also counts as an
    // existing file.
    if (::lstat(out.c_str(), &st) == 0) return "already exists; a video never replaces a file";
    if (errno != ENOENT) return "cannot be written: " + std::string(std::strerror(errno));
    const size_t slash = out.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? out : out.substr(slash + 1);
    const std::string ext = gif ? ".gif" : ".webm";
    // "/tmp/a.webm" gives "/tmp/.a.webm-XXXXXX.webm". The extension stands last because ffmpeg
    // picks the format by it, and the same directory keeps the later rename within one file
    // system.
    std::string pattern = dir + (dir.ends_with("/") ? "" : "/") + "." + base + "-XXXXXX" + ext;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
    if (fd < 0) return "cannot be written: " + std::string(std::strerror(errno));
    // mkstemps makes the file 0600, but the video should have the rights of any new file. The mask
    // can only be read by setting it, so it is put back at once; 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    // Set only now that the file is ours, so that RemoveWork never unlinks a name that was not
    // made here.
    partPath = pattern;
    return "";
}

// The complete video takes OUT's name, unless something has taken it since.
std::string PlacePart() {
    // The check in MakePart is long past by now; this rename tests and takes the name in one step,
    // failing with EEXIST if it is in use.
    if (::renameat2(AT_FDCWD, partPath.c_str(), AT_FDCWD, outPath.c_str(), RENAME_NOREPLACE) == 0) {
        placed = 1;
        return "";
    }
    // File systems without that rename: a hard link does not replace either.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(partPath.c_str(), outPath.c_str()) == 0) {
        placed = 1;
        ::unlink(partPath.c_str());
        return "";
    }
    // errno comes from the link if that was tried, otherwise from the rename.
    return errno == EEXIST ? "appeared while the video was made; it stays as it was"
                           : "cannot be put in place: " + std::string(std::strerror(errno));
}

void WriteAll(const uint8_t* data, size_t size) {
    while (size > 0 && !pipeBroken) {
        // A pipe may take only part of a picture, so the rest is offered again. Raw video has no
        // marks between pictures: one lost byte would shift everything after it.
        const ssize_t n = ::write(pipeFd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            pipeBroken = true;
            return;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The picture as RGB at 640x480; the text screen (640x400) sits in the middle.
void Convert() {
    const Picture picture = ShownPicture();
    const auto& palette = driverFile.palette;
    // Blacks out the rows that a lower picture does not cover, which would otherwise keep what the
    // last one left there.
    std::fill(rgb.begin(), rgb.end(), 0);
    // A 400-line picture starts at row (480 - 400) / 2 = 40; a 480-line one at 0.
    const int top = (kHeight - picture.height) / 2;
    for (int y = 0; y < picture.height && y + top < kHeight; ++y) {
        const uint8_t* from = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        uint8_t* to = rgb.data() + (static_cast<size_t>(y + top) * kWidth) * 3;
        for (int x = 0; x < std::min(picture.width, kWidth); ++x) {
            // The mask keeps the index within the 16 colours.
            const auto& c = palette[from[x] & 15];
            to[3 * x] = c[0];
            to[3 * x + 1] = c[1];
            to[3 * x + 2] = c[2];
        }
    }
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as failure, and so does a failing close, where some file systems first
    // report a write error.
    bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
    return ::close(fd) == 0 && ok;
}

// The speaker's log as 48 kHz samples over the frames of the cut.
std::vector<int16_t> RenderTune() {
    const double from = static_cast<double>(firstFrame) / tape::kFramesPerSecond;
    const double to = static_cast<double>(std::min(frameAt, endFrame)) / tape::kFramesPerSecond;
    // Both ends are rounded as positions in the whole replay and then subtracted. Frames 70 to 210
    // run from second 1 to second 3: 144000 - 48000 = 96000 samples. The end is where the replay
    // really stopped if that is before the end of the cut.
    const auto total = static_cast<size_t>(std::max<int64_t>(0, std::llround(to * kRate) - std::llround(from * kRate)));
    std::vector<int16_t> samples(total, 0);
    SpeakerWave wave;
    StartSpeakerWave(wave, kRate);
    bool soundOn = false;
    double hz = 0;
    // Sample positions from the start of the replay; the cut drops those before it.
    const int64_t skip = std::llround(from * kRate);
    int64_t at = 0;
    std::vector<int16_t> scratch;
    // Before the cut nothing is rendered: a cut far into a long replay
    // costs no more than a short one.
    auto renderTo = [&](int64_t until) {
        const int64_t begin = std::max(at, skip);
        if (until > begin) {
            scratch.resize(static_cast<size_t>(until - begin));
            RenderSpeakerWave(wave, soundOn, hz, scratch.data(), scratch.size());
            std::copy(scratch.begin(), scratch.end(), samples.begin() + (begin - skip));
        }
        // The position never goes back, so an event no later than the one before it renders
        // nothing.
        at = std::max(at, until);
    };
    const int64_t end = skip + static_cast<int64_t>(samples.size());
    // Each event closes the stretch before it: the old state is rendered up to the event's time,
    // then the new one holds. Events before the cut render nothing but still set the state, so a
    // tone already sounding there is heard from the first sample. An event at 500,000,000 ns falls
    // on sample 24000.
    for (const auto& event : headless::SpeakerLog()) {
        renderTo(std::min(end, static_cast<int64_t>(static_cast<double>(event.timeNs) * kRate / 1e9)));
        soundOn = event.on;
        hz = event.hz;
    }
    // The last state holds to the end of the cut.
    renderTo(end);
    return samples;
}

}  // namespace

std::string FindFfmpeg() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty entry at the end of PATH count too: for "a:" the second round starts at
    // 2, the size, and looks in ".", which is what an empty entry means.
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/ffmpeg";
        struct stat st {};
        // A directory can pass the X_OK test as well, hence the check for a regular file.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

std::string StartVideo(const std::string& ffmpeg, const std::string& out, VideoCut cut,
                       const std::string& driverDirectory, int64_t replayFrames) {
    // Everything up to the length check only reads, so a refused request leaves no files behind
    // and no handlers installed.
    if (LoadDriverFile((driverDirectory + "/EGAVGA.BGI").c_str(), driverFile) != 0) return "EGAVGA.BGI cannot be read";
    ffmpegPath = ffmpeg;
    outPath = out;
    const auto ends = [&](const char* ext) {
        return out.size() > std::strlen(ext) && out.compare(out.size() - std::strlen(ext), std::string::npos, ext) == 0;
    };
    gif = ends(".gif");
    if (!gif && !ends(".webm")) return "the video must be a .webm or a .gif file";
    // Seconds become the nearest frame: --from 1.5 is frame 105, and with --seconds 2 the end is
    // 105 + 140 = 245.
    firstFrame = std::llround(std::max(0.0, cut.fromSeconds) * tape::kFramesPerSecond);
    if (cut.seconds >= 0) endFrame = firstFrame + std::llround(cut.seconds * tape::kFramesPerSecond);
    const std::string lasts = "the replay lasts " + Length(replayFrames);
    // Without --from an empty replay passes this test, as its first frame is 0.
    if (firstFrame > 0 && firstFrame >= replayFrames) return lasts + ": --from is past its end";
    // 30 minutes are 126000 frames; only the part of the cut that the replay can fill is counted.
    if (std::min(endFrame, replayFrames) - firstFrame > int64_t{kMostVideoMinutes} * 60 * tape::kFramesPerSecond) {
        return lasts + "; a video holds at most " + std::to_string(kMostVideoMinutes) +
               " minutes: choose a part with --from SECONDS and --seconds SECONDS";
    }

    // The handlers come before the first file is made, so that a signal during the work finds them
    // in place.
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = &OnStopSignal;
        // Blocks the other signals while the handler runs, so a second stop signal cannot cut into
        // the cleaning.
        sigfillset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    // Whatever way the program ends, no half video stays.
    std::atexit(&RemoveWork);
    if (std::string error = MakePart(out); !error.empty()) return error;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vusk-video-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        RemoveWork();
        return "cannot make a working directory: " + std::string(std::strerror(errno));
    }
    // The names are set before the files exist; unlinking one that was never written does no harm.
    palettePath = pattern + "/palette.rgb";
    framesPath = pattern + "/video.webm";
    tunePath = pattern + "/tune.s16";
    workDir = pattern;

    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // Raw video has no header, so format, size and rate must be told. -y lets ffmpeg write over
    // the part file, which already exists.
    std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "-s", size, "-r", std::to_string(tape::kFramesPerSecond), "-i",
                                     "pipe:0"};
    if (gif) {
        // The 16 colours exactly, as a 16x16 palette; GIF counts time in
        // hundredths, so 70 frames a second become 50 of 2/100 s each.
        std::vector<uint8_t> palette(256 * 3);
        // paletteuse wants 256 entries, so the 16 colours repeat: entry 17 is colour 1 again.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) palette[static_cast<size_t>(i) * 3 + c] = driverFile.palette[i % 16][c];
        if (!WriteFile(palettePath, palette.data(), palette.size())) {
            RemoveWork();
            return "cannot write the palette";
        }
        for (const char* a : {"-f", "rawvideo", "-pix_fmt", "rgb24", "-s", "16x16", "-i"}) args.push_back(a);
        args.push_back(palettePath);
        for (const char* a : {"-filter_complex", "[0:v]fps=50[v];[v][1:v]paletteuse=dither=none:diff_mode=rectangle",
                              "-loop", "0"})
            args.push_back(a);
        // A GIF has no sound to add, so the encoder writes straight into the part file.
        args.push_back(partPath);
    } else {
        // Doubled, so that the halved colour planes of VP9 still give each
        // game pixel its own colour.
        for (const char* a : {"-vf", "scale=iw*2:ih*2:flags=neighbor", "-c:v", "libvpx-vp9", "-pix_fmt", "yuv420p",
                              "-b:v", "0", "-crf", "36", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"})
            args.push_back(a);
        // Pictures only: FinishVideo joins them with the tune into the part file.
        args.push_back(framesPath);
    }
    encoder = Spawn(args, true);
    if (encoder < 0) {
        RemoveWork();
        return "cannot start " + ffmpeg;
    }
    return "";
}

void AddFrames(int64_t count) {
    // The overlap of these frames with the cut: at frame 60, with 20 to add and a cut from 70, it
    // is 70 to 80, ten pictures.
    const int64_t from = std::max(frameAt, firstFrame), to = std::min(frameAt + count, endFrame);
    // Counts frames outside the cut too, since this is the position in the replay.
    frameAt += count;
    if (to <= from || pipeBroken) return;
    // The screen does not change within the call, so one conversion serves all the copies.
    Convert();
    for (int64_t i = from; i < to; ++i) WriteAll(rgb.data(), rgb.size());
}

std::string FinishVideo() {
    // Closing the pipe is what tells ffmpeg that the input has ended; waiting first would leave
    // both processes waiting for each other.
    if (pipeFd >= 0) ::close(pipeFd);
    pipeFd = -1;
    std::string error;
    // Wait stands first so that the child is reaped even when the pipe broke.
    if (!Wait(encoder) || pipeBroken) error = "ffmpeg could not make the video";
    if (error.empty() && !gif) {
        // Rendered only now, because the length of the sound depends on the final frame count.
        const std::vector<int16_t> samples = RenderTune();
        const std::string& audio = tunePath;
        if (!WriteFile(audio, samples.data(), samples.size() * sizeof(int16_t))) {
            error = "cannot write the tune";
        } else {
            // Copies the encoded pictures unchanged and encodes only the sound. The samples have
            // no header either, so their format, rate and single channel are given.
            const pid_t mux = Spawn({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", framesPath,
                                     "-f", "s16le", "-ar", std::to_string(kRate), "-ac", "1", "-i", audio, "-c:v", "copy",
                                     "-c:a", "libopus", "-b:a", "48k", "-shortest", partPath},
                                    false);
            if (mux < 0 || !Wait(mux)) error = "ffmpeg could not add the tune";
        }
    }
    if (error.empty()) error = PlacePart();
    // After success this clears the working files and leaves the placed video; after a failure the
    // part file goes too.
    RemoveWork();
    return error;
}
