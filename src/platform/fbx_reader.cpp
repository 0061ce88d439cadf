// The model reader: a file read with Assimp's FBX reader only (no other format, no
// post-processing that reorders or triangulates, pivots folded into the nodes), converted
// (fbx_convert.h) and answered as the stream of fbx_stream.h. This code runs in the reader process
// (and in the fuzzer), never in the game: the game's executable does not even link Assimp.
#include "platform/fbx_reader.h"

#include <assimp/BaseImporter.h>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "platform/fbx_convert.h"
#include "platform/fbx_metadata.h"
#include "platform/fbx_stream.h"
#include "platform/process.h"
#include "platform/system.h"

namespace {

// The reader process's own state.
struct FbxReaderState {
    bool freesNothing = false;  // set in the reader process, whose end frees everything at once
};

FbxReaderState g_fbxReader;

// Only Assimp's FBX reader stays registered, so no other format is ever parsed.
void KeepOnlyFbxReader(Assimp::Importer& importer) {
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc* description = importer.GetImporterInfo(i);
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        if (reader == nullptr) continue;
        if (description != nullptr && std::strcmp(description->mFileExtensions, "fbx") == 0) continue;
        importer.UnregisterLoader(reader);
        delete reader;  // no longer the importer's to free
    }
}

}  // namespace

bool FbxReadFileToScene(const std::string& utf8Path, FbxScene* scene, int32_t version[3],
                        std::string* refusal) {
    std::error_code status;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    if (std::filesystem::exists(path, status)) {
        if (!std::filesystem::is_regular_file(path, status)) {
            *refusal = "Not a regular file \"" + utf8Path + "\".";
            return false;
        }
        const uintmax_t size = std::filesystem::file_size(path, status);
        if (!status && size > static_cast<uintmax_t>(kFbxMaxFileBytes)) {
            *refusal = "File \"" + utf8Path + "\" is larger than " +
                       std::to_string(kFbxMaxFileBytes / (1024 * 1024)) + " MiB.";
            return false;
        }
    }
    // One importer for every file this process reads, with Assimp's FBX reader alone registered;
    // pivots folded into the nodes (no helper nodes); nothing the model code does not read.
    static Assimp::Importer* const assimp = [] {
        auto* importer = new Assimp::Importer();
        KeepOnlyFbxReader(*importer);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
        return importer;
    }();
    std::fill(version, version + 3, 0);
    bool converted = false;
    try {
        const aiScene* source = assimp->ReadFile(utf8Path, 0);
        if (source == nullptr) {
            *refusal = assimp->GetErrorString();
        } else {
            converted = FbxConvertScene(*source, scene, refusal);
            double number = 0;
            if (converted && FbxMetadataNumber(source->mMetaData, "SourceAsset_FormatVersion", &number) &&
                number > 0 && number < 1e6) {
                const auto whole = static_cast<int32_t>(number);
                version[0] = whole / 1000;
                version[1] = whole % 1000 / 100;
                version[2] = whole % 100;
            }
        }
    } catch (const std::bad_alloc&) {
        *refusal = "Out of memory while reading \"" + utf8Path + "\".";
    } catch (const std::exception& failure) {
        *refusal = failure.what();
    } catch (...) {
        *refusal = "Unknown error.";
    }
    if (!converted && refusal->empty()) *refusal = "Unknown error.";
    // The reader process ends right after its answer, which frees everything at once.
    if (!g_fbxReader.freesNothing) assimp->FreeScene();
    return converted;
}

std::string FbxReadFileToStream(const std::string& utf8Path) {
    auto scene = std::make_unique<FbxScene>();
    int32_t version[3] = {0, 0, 0};
    std::string refusal;
    std::string answer;
    try {
        answer = FbxReadFileToScene(utf8Path, scene.get(), version, &refusal)
                     ? FbxEncodeScene(*scene, version)
                     : FbxEncodeRefusal(refusal);
    } catch (const std::bad_alloc&) {
        answer = FbxEncodeRefusal("Out of memory while reading \"" + utf8Path + "\".");
    }
    if (g_fbxReader.freesNothing) (void)scene.release();
    return answer;
}

// The reader process: the file named on the command line, read and answered on standard output.
// It ends without running exit handlers or destructors, and without freeing what it read: there is
// nothing of its own left to save, and the process's end frees it all at once.
int FbxReaderMain(int argc, char** argv) {
    EndQuietlyOnFaults();
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s FILE\n",
                     arguments.empty() ? kFbxReaderProgram : arguments[0].c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    g_fbxReader.freesNothing = true;
    const bool written = WriteAllToStandardOutput(FbxReadFileToStream(arguments[1]));
    std::fflush(stderr);
    std::_Exit(written ? 0 : 1);
}
