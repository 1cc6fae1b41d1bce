// Compiles the body in pack_fuzzer.inc with the pack version set to 4.
#define VELORA_PACK_VERSION 4
#include "pack_fuzzer.inc"
