// Compiles the body in pack_fuzzer.inc with the pack version set to 6.
#define VELORA_PACK_VERSION 6
#include "pack_fuzzer.inc"
