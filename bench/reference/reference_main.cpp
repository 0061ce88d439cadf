// brenlow_reference: the smallest program that draws Brenlow's starting scene from the follow
// camera and steps the same Bullet world, timed the way Brenlow's run report times its frames.
// It shares no code with the engine; it reads Shaders/ and Models/ beside its executable.
// The program has its own main (no SDL2main on Windows).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <epoxy/gl.h>
#include <png.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "reference.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280, kHeight = 720;

struct Options {
    long frames = -1;  // -1: warmup + 600
    long warmup = 60;
    double fixedDt = 1.0 / 60.0;
    long boxes = 0;
    long consoleFrom = 0, consoleTo = 0;  // frames [from, to) in which the game's console is open
    long spawnFrame = 0;  // 0: the boxes are there before the first frame; F: spawned at the start of frame F
    long screenshotAt = 0;
    std::string screenshot;
    bool bare = false;
    bool window = false;  // draw straight into the window, without the back buffer
};

const char kUsage[] =
    "Usage: brenlow_reference [--frames N] [--warmup W] [--fixed-dt SECONDS] [--boxes N] "
    "[--spawn-frame F] [--console-from F --console-to T] [--screenshot-at F --screenshot FILE] [--bare] "
    "[--window]\n";

bool ReadWhole(const char* text, long low, long* value) {
    char* end = nullptr;
    const long read = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || read < low) return false;
    *value = read;
    return true;
}

// Every option takes its value from the next argument; anything else is refused.
bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--bare") {
            options->bare = true;
            continue;
        }
        if (name == "--window") {
            options->window = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        bool valid = true;
        if (name == "--frames") {
            valid = ReadWhole(value, 1, &options->frames);
        } else if (name == "--warmup") {
            valid = ReadWhole(value, 0, &options->warmup);
        } else if (name == "--boxes") {
            valid = ReadWhole(value, 0, &options->boxes) && options->boxes <= 1000000;
        } else if (name == "--console-from") {
            valid = ReadWhole(value, 0, &options->consoleFrom);
        } else if (name == "--console-to") {
            valid = ReadWhole(value, 0, &options->consoleTo);
        } else if (name == "--spawn-frame") {
            valid = ReadWhole(value, 0, &options->spawnFrame);
        } else if (name == "--screenshot-at") {
            valid = ReadWhole(value, 1, &options->screenshotAt);
        } else if (name == "--screenshot") {
            options->screenshot = value;
            valid = !options->screenshot.empty();
        } else if (name == "--fixed-dt") {
            char* end = nullptr;
            options->fixedDt = std::strtod(value, &end);
            valid = end != value && *end == '\0' && options->fixedDt > 0 && options->fixedDt <= 3600;
        } else {
            valid = false;
        }
        if (!valid) return false;
    }
    if ((options->screenshotAt > 0) != !options->screenshot.empty()) return false;
    if (options->frames < 0) options->frames = options->warmup + 600;
    return options->screenshotAt <= options->frames;
}

// CameraWobble of [game] in ./config.ini, on unless it says 0.
bool ReadCameraWobble() {
    std::ifstream file("config.ini");
    std::string line, section;
    bool wobble = true;
    while (std::getline(file, line)) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            section = line;
        } else if (section == "[game]" && line.rfind("CameraWobble=", 0) == 0) {
            wobble = std::atoi(line.c_str() + 13) != 0;
        }
    }
    return wobble;
}

// The picture is drawn, as the game draws it, into a back buffer of its own: 8-bit RGBA colour and
// 32-bit float depth, copied to the window at present. With --window it is drawn straight into
// the window's framebuffer (24-bit depth) and the copy is spared: the figure of what the copy costs.
struct BackBuffer {
    GLuint framebuffer = 0;  // 0: the window's own
    GLuint colour = 0, depth = 0;
};

bool MakeBackBuffer(BackBuffer* buffer) {
    glGenRenderbuffers(1, &buffer->colour);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kWidth, kHeight);
    glGenRenderbuffers(1, &buffer->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, kWidth, kHeight);
    glGenFramebuffers(1, &buffer->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, buffer->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffer->colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, buffer->depth);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void DestroyBackBuffer(BackBuffer* buffer) {
    if (buffer->framebuffer == 0) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &buffer->framebuffer);
    glDeleteRenderbuffers(1, &buffer->colour);
    glDeleteRenderbuffers(1, &buffer->depth);
    *buffer = BackBuffer{};
}

// The fences of the last two frames drawn straight into a window of SDL's offscreen driver, a
// surface in memory whose swap ends nothing: there the software renderer would queue frame after
// frame without end, so the present waits for the frame before last, as a real window's swap
// keeps at most two in flight.
struct FramesInFlight {
    bool limited = false;
    GLsync fences[2] = {};
};

void LimitFramesInFlight(FramesInFlight& frames) {
    if (!frames.limited) return;
    if (frames.fences[0]) {
        glClientWaitSync(frames.fences[0], GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(frames.fences[0]);
    }
    frames.fences[0] = frames.fences[1];
    frames.fences[1] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// Copies the back buffer to the window, swaps, and draws into the back buffer again.
void Present(SDL_Window* window, const BackBuffer& buffer, FramesInFlight& frames) {
    if (buffer.framebuffer != 0) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        LimitFramesInFlight(frames);
    }
    SDL_GL_SwapWindow(window);
    if (buffer.framebuffer != 0) glBindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
}

// The picture just drawn, top row first and opaque, as an RGBA PNG.
bool SaveScreenshot(const std::string& path, const BackBuffer& buffer) {
    std::vector<uint8_t> raw(static_cast<size_t>(kWidth) * kHeight * 4), rows(raw.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(buffer.framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    const size_t rowBytes = static_cast<size_t>(kWidth) * 4;
    for (int row = 0; row < kHeight; ++row)
        std::memcpy(&rows[row * rowBytes], &raw[static_cast<size_t>(kHeight - 1 - row) * rowBytes], rowBytes);
    for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, rows.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Milliseconds(Clock::duration span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "brenlow_reference: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(SDL_GetError());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // The window needs its own depth only when the picture is drawn straight into it.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, options.window ? 24 : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("Brenlow reference", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth,
                         kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) return Fail(SDL_GetError());
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context || epoxy_gl_version() < 33) return Fail("no OpenGL 3.3 core context");
    SDL_GL_SetSwapInterval(0);

    if (options.bare) {
        glClearColor(0.0f, 0.2f, 0.4f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SDL_GL_SwapWindow(window);
        std::printf("reference: first present after %.3f ms\n", Milliseconds(Clock::now() - start));
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return 0;
    }

    // Shaders/ and Models/ lie beside the executable, config.ini in the working folder.
    char* basePath = SDL_GetBasePath();
    const std::string dataFolder = basePath ? basePath : "./";
    SDL_free(basePath);
    reference::Model model;
    std::string error;
    if (!reference::LoadModel(dataFolder + "Models/chibi_wolf_anim.fbx", &model, &error)) return Fail(error);
    reference::World world;
    reference::BuildWorld(world);
    // Every cube is known now, so every buffer is sized once.
    const auto cubes = static_cast<size_t>(options.boxes);
    if (options.spawnFrame == 0) reference::SpawnCubes(world, static_cast<int>(cubes));
    if (!reference::InitDrawing(dataFolder, model, world, options.spawnFrame == 0 ? 0 : cubes, kWidth,
                                kHeight, &error)) {
        return Fail(error);
    }
    BackBuffer backBuffer;
    if (!options.window && !MakeBackBuffer(&backBuffer)) return Fail("the back buffer could not be made");
    FramesInFlight framesInFlight;
    framesInFlight.limited = std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
    const bool wobble = ReadCameraWobble();

    reference::Player player;
    reference::Camera camera;
    reference::FrameView view;
    const double dt = options.fixedDt;
    const auto frames = static_cast<size_t>(options.frames);
    std::vector<Clock::time_point> frameStarts;
    std::vector<double> cpuStarts;
    frameStarts.reserve(frames + 1);
    cpuStarts.reserve(frames + 1);
    double firstPresent = 0;
    long residentAfterWarmUp = 0;
    // The process's CPU time (every thread) at the start of the first timed frame.
    double processCpuAtWarmUp = 0;

    for (size_t frame = 1; frame <= frames; ++frame) {
        frameStarts.push_back(Clock::now());
        cpuStarts.push_back(ThreadCpuMs());
        if (frame == static_cast<size_t>(options.warmup) + 1) processCpuAtWarmUp = ProcessCpuMs();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        // Where the game's console spawns them: in the frame's messages, before its update.
        if (frame == static_cast<size_t>(options.spawnFrame))
            reference::SpawnCubes(world, static_cast<int>(cubes));
        reference::AnimatePlatforms(world, dt);
        // While the game's console is open its character takes no input and is not driven.
        const bool consoleOpen = frame >= static_cast<size_t>(options.consoleFrom) &&
                                 frame < static_cast<size_t>(options.consoleTo);
        reference::UpdatePlayer(world, player, model, dt, !consoleOpen);
        reference::StepWorld(world, dt);
        reference::UpdateCamera(world, camera, wobble, dt, static_cast<float>(kWidth) / kHeight, &view);
        reference::DrawFrame(world, model, player, view);
        if (frame == static_cast<size_t>(options.screenshotAt) &&
            !SaveScreenshot(options.screenshot, backBuffer)) {
            return Fail("cannot write " + options.screenshot);
        }
        Present(window, backBuffer, framesInFlight);
        if (frame == 1) firstPresent = Milliseconds(Clock::now() - start);
        if (frame == static_cast<size_t>(options.warmup)) residentAfterWarmUp = ResidentKib();
    }
    frameStarts.push_back(Clock::now());
    cpuStarts.push_back(ThreadCpuMs());
    const double processCpuAtEnd = ProcessCpuMs();

    std::vector<double> wall, cpu;
    for (size_t frame = static_cast<size_t>(options.warmup); frame < frames; ++frame) {
        wall.push_back(Milliseconds(frameStarts[frame + 1] - frameStarts[frame]));
        cpu.push_back(cpuStarts[frame + 1] - cpuStarts[frame]);
    }
    double mean = 0;
    for (const double value : wall) mean += value / static_cast<double>(wall.size());
    std::printf("reference: first present after %.3f ms\n", firstPresent);
    std::printf(
        "reference: frames median %.4f ms, mean %.4f ms, cpu median %.4f ms over %zu frames after %ld\n",
        Median(wall), mean, Median(cpu), wall.size(), options.warmup);
    if (!wall.empty()) {
        std::printf("reference: process cpu mean %.4f ms over %zu frames\n",
                    (processCpuAtEnd - processCpuAtWarmUp) / static_cast<double>(wall.size()), wall.size());
    }
    if (residentAfterWarmUp > 0) {
        std::printf("reference: resident memory after warm-up: %ld KiB\n", residentAfterWarmUp);
    }

    reference::DestroyWorld(world);
    DestroyBackBuffer(&backBuffer);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
