// The floor of the model reader's figure: what reading a model cost a program that trusts its
// files, in its own process. It loads Assimp, reads the file given and converts it to the model
// code's scene exactly as the reader does, and ends; no stream, no pipe, no second process.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fbx_reader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "brenlow_plain_read");
        return 2;
    }
    FbxScene scene;
    int32_t version[3] = {0, 0, 0};
    std::string refusal;
    const bool read = FbxReadFileToScene(argv[1], &scene, version, &refusal);
    std::fflush(stdout);
    std::_Exit(read ? 0 : 1);  // the scene stays, as a game keeps it
}
