// Hot loops of the library get an AVX2 version beside the plain one (simd_clones.h).
#pragma once
#include "simd_clones.h"

#define WAVE_CLONES ORV_SIMD_CLONES
