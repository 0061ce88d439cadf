// The model reader's process entry: `brenlow_model_reader FILE` reads one FBX file and writes the
// scene (or the refusal) to standard output for the game that started it.
#include "platform/fbx_reader.h"

int main(int argc, char** argv) {
    return FbxReaderMain(argc, argv);
}
