// brenlow_contact_sheet: one PNG with the screenshots of a demo run's stops and their captions.
//
//   brenlow_contact_sheet STOPS SHOTS_DIR OUTPUT.png
#include <cstdio>
#include <string>

#include "contact_sheet.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: brenlow_contact_sheet STOPS SHOTS_DIR OUTPUT.png\n");
        return 2;
    }
    std::string error;
    if (!MakeContactSheet(argv[1], argv[2], argv[3], &error)) {
        std::fprintf(stderr, "brenlow_contact_sheet: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
