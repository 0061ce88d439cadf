// The FBX importer and its reader guard. Assimp as Debian builds it keeps its internal assertions,
// and a malformed file can fail one or drive its reader deep enough to overflow the stack: either
// ends the whole process. So each file is read by a process of its own, started afresh from the
// reader program, with a deadline; whatever ends it early refuses the file, never the game. The
// answer is decoded (fbx_stream.h) into a scene that Import hands over.
#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/fbx.h"
#include "platform/fbx_internal.h"
#include "platform/fbx_stream.h"
#include "platform/process.h"

FbxImporter* FbxImporterCreate(FbxManager* manager, const std::string& name) {
    if (manager == nullptr) return nullptr;
    auto importer = std::make_unique<FbxImporter>();
    importer->manager = manager;
    importer->name = name;
    manager->importers.push_back(std::move(importer));
    return manager->importers.back().get();
}

namespace {

// Why the reader process gave no answer, with the last lines it wrote to its error stream.
std::string ReaderFailure(const ChildRun& run, const std::string& utf8Path) {
    std::string reason;
    if (!run.started) {
        reason = "The model reader could not be started (" + run.startError + ").";
    } else if (run.timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%g", kFbxReaderDeadlineSeconds);
        reason = "The model reader took longer than " + std::string(seconds) + " s on \"" + utf8Path +
                 "\" and was stopped.";
    } else if (run.outputTooLarge) {
        reason = "The model reader sent more than " + std::to_string(kFbxMaxStreamBytes / (1024 * 1024)) +
                 " MiB for \"" + utf8Path + "\" and was stopped.";
    } else {
        reason = "The model reader stopped on \"" + utf8Path + "\" (" +
                 (run.exited ? "exit status " + std::to_string(run.exitCode) : run.signalName) + ").";
    }
    // One log line still: the reader's lines are joined.
    for (size_t i = 0; i < run.errorTail.size(); ++i)
        reason += (i == 0 ? " Its error output ended with: " : " | ") + run.errorTail[i];
    return reason;
}

// Runs the reader program on one file under its deadline and bound.
ChildRun RunReader(const std::string& program, const std::string& utf8Path) {
    return RunChildProcess(program, {utf8Path}, kFbxReaderDeadlineSeconds, static_cast<size_t>(kFbxMaxStreamBytes));
}

// The reader program the importer is set to use.
std::string ReaderProgram(const FbxImporter* importer) {
    return importer->readerProgram.empty() ? ProgramBesideExecutable(kFbxReaderProgram) : importer->readerProgram;
}

// The early read of utf8Path when one was started, else a read run now. An early read of another
// file is waited for and dropped.
ChildRun TakeEarlyReadOrRun(FbxImporter* importer, const std::string& utf8Path) {
    if (importer->earlyRead.valid()) {
        ChildRun early = importer->earlyRead.get();
        if (importer->earlyPath == utf8Path) return early;
    }
    return RunReader(ReaderProgram(importer), utf8Path);
}

}  // namespace

void FbxImporterStartRead(FbxImporter* importer, const std::string& utf8Path) {
    if (importer == nullptr || importer->inProcessReader != nullptr) return;
    if (importer->earlyRead.valid()) importer->earlyRead.wait();
    importer->earlyPath = utf8Path;
    importer->earlyRead = std::async(std::launch::async, RunReader, ReaderProgram(importer), utf8Path);
}

bool FbxImporterInitialize(FbxImporter* importer, const std::string& utf8Path, int32_t /*fileFormat*/,
                           FbxIOSettings* /*settings*/) {
    if (importer == nullptr) return false;
    importer->pending.reset();
    importer->errorString.clear();
    std::fill(importer->version, importer->version + 3, 0);

    // NOTE: only the fuzzer sets an in-process reader; the game always reads through the process.
    std::string stream;
    if (importer->inProcessReader != nullptr) {
        stream = importer->inProcessReader(utf8Path);
    } else {
        ChildRun run = TakeEarlyReadOrRun(importer, utf8Path);
        if (!run.started || run.timedOut || run.outputTooLarge || !run.exited || run.exitCode != 0) {
            importer->errorString = ReaderFailure(run, utf8Path);
            return false;
        }
        stream = std::move(run.output);
    }
    try {
        auto scene = std::make_unique<FbxScene>();
        if (!FbxDecodeStream(stream, scene.get(), importer->version, &importer->errorString)) {
            std::fill(importer->version, importer->version + 3, 0);
            return false;
        }
        importer->pending = std::move(scene);
        return true;
    } catch (const std::bad_alloc&) {
        importer->errorString = "Out of memory while reading \"" + utf8Path + "\".";
    }
    std::fill(importer->version, importer->version + 3, 0);
    return false;
}

void FbxImporterSetInProcessReader(FbxImporter* importer, FbxFileReader reader) {
    if (importer != nullptr) importer->inProcessReader = reader;
}

void FbxImporterSetReaderProgram(FbxImporter* importer, const std::string& utf8Program) {
    if (importer != nullptr) importer->readerProgram = utf8Program;
}

const std::string& FbxImporterGetErrorString(const FbxImporter* importer) {
    return importer != nullptr ? importer->errorString : kFbxEmptyString;
}

bool FbxImporterImport(FbxImporter* importer, FbxScene* scene, bool /*nonBlocking*/) {
    if (importer == nullptr || scene == nullptr) return false;
    if (!importer->pending) {
        importer->errorString = "No file was read to import.";
        return false;
    }
    FbxScene& from = *importer->pending;
    scene->nodes = std::move(from.nodes);
    scene->nodesByName = std::move(from.nodesByName);
    scene->animStacks = std::move(from.animStacks);
    scene->takeInfos = std::move(from.takeInfos);
    scene->globalSettings = from.globalSettings;
    scene->currentAnimStack = scene->animStacks.empty() ? -1 : 0;
    importer->pending.reset();
    importer->errorString.clear();
    return true;
}

void FbxImporterGetFileVersion(const FbxImporter* importer, int32_t* major, int32_t* minor,
                               int32_t* revision) {
    const int32_t none[3] = {0, 0, 0};
    const int32_t* version = importer != nullptr ? importer->version : none;
    if (major != nullptr) *major = version[0];
    if (minor != nullptr) *minor = version[1];
    if (revision != nullptr) *revision = version[2];
}

void FbxImporterDestroy(FbxImporter* importer) {
    if (importer == nullptr || importer->manager == nullptr) return;
    auto& list = importer->manager->importers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [importer](const auto& kept) { return kept.get() == importer; }),
               list.end());
}
