// The converter's entry point: everything happens in StartProgram.
#include "app/startup.h"
#include "skin/skin_archive.h"

int main(int argc, char** argv) {
    return kiv::StartProgram(argc, argv, kiv::SkinArchiveData(), kiv::SkinArchiveSize());
}
