/* SNX_lib: tones through the sound card with a five-band equaliser, playback
 * control, capture and level spectra.
 *
 * Every function returns a one-byte boolean (1 true, 0 false); none of them shows
 * a message. Call SNX_Init first. The library keeps its own copy of a sound's
 * samples: the caller may free its block as soon as SNX_Sound / SNX_SoundEQ5
 * return. Calls are expected from one thread at a time.
 *
 * The device is chosen by $SNX_BACKEND: unset for the sound card (ALSA "default",
 * or the null device when no card opens), "alsa[:PCM]", "file:PATH" (playback
 * written to the WAV file PATH, capture read from it) or "null". */
#ifndef SNX_LIB_H
#define SNX_LIB_H

#include <stdint.h>
#ifdef __cplusplus
#define SNX_EXTERN extern "C"
#else
#include <stdbool.h>
#define SNX_EXTERN extern
#endif

#define SNX_API SNX_EXTERN __attribute__((visibility("default")))

#pragma pack(push, 1)
typedef struct SoundParams {
  int32_t Seconds;     /* length of a sound and of a recording */
  int32_t SampleRate;  /* Hz */
  int32_t Bits;        /* bits per sample (low 16 bits): 8, 16, 24 or 32 */
  int32_t Channels;    /* low 16 bits: 1..8 */
  int32_t BytesPerSec; /* written by SNX_Init */
} SoundParams;
#pragma pack(pop)

/* Opens the sound device for the format of *params and writes BytesPerSec back.
 * False for a format the device can't play. A device opened before is closed first
 * (its sound stops and goes). `window` is not used. */
SNX_API bool SNX_Init(void* window, SoundParams* params);
/* Stops and drops the current sound and closes the device. Always true. */
SNX_API bool SNX_Exit(void);
/* Stops the current sound and puts it back to its start. Always true. */
SNX_API bool SNX_Stop(void);
/* Plays the current sound once, or looping; false without a sound. */
SNX_API bool SNX_Play(bool Loop);
/* True while the current sound plays. */
SNX_API bool SNX_IsPlay(void);
/* Makes the BytesPerSec x Seconds bytes at `data` the current sound. */
SNX_API bool SNX_Sound(const void* data);
/* As SNX_Sound, through the equaliser: gains in dB (-15..+15) at 250, 500, 1000,
 * 2000 and 4000 Hz. A gain out of range gives false and leaves the new sound
 * current, unequalised. */
SNX_API bool SNX_SoundEQ5(const void* data, int32_t gain250, int32_t gain500, int32_t gain1000,
                          int32_t gain2000, int32_t gain4000);
/* Records BytesPerSec x Seconds bytes into `buffer` (blocking). */
SNX_API bool SNX_In(void* buffer);
/* Looping capture: with Run, the next Size bytes captured from now on go into
 * `buffer` (the device stays open between calls); without Run, the capture device
 * is closed. */
SNX_API bool SNX_InRT(void* buffer, int32_t Size, bool Run);
/* Level spectrum of n samples (n a power of two, at most 2^20) into n outputs:
 * output k = 20 log10 of the level of bin k of the 2n-point transform of the
 * samples followed by n zeros (bin 0: |DC|); levels below 1 count as 0 dB. False
 * for a bad n or a null pointer. */
SNX_API bool SNX_FFT(const double* input, uint32_t n, double* output);

#endif
