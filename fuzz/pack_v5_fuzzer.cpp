// Compiles the body in pack_fuzzer.inc with the pack version set to 5.
#define VELORA_PACK_VERSION 5
#include "pack_fuzzer.inc"
