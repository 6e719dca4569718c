// The Audio Compression Manager subset the WAV converter uses: one codec driver per supported
// format (MS ADPCM, IMA ADPCM, MPEG layer 3), each decoding to 16-bit PCM with libavcodec, which
// is loaded when a driver is first looked at (without it every driver is disabled).
// Handles are opened and closed as in ACM; the caller owns what it opens until it closes it.
#pragma once

#include <cstdint>

#include "platform/dsound/WaveFormat.h"

namespace platform {

using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;

constexpr uint32_t ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x00000001;
constexpr uint32_t ACMDRIVERDETAILS_SUPPORTF_DISABLED = 0x80000000;
constexpr uint32_t ACM_METRIC_MAX_SIZE_FORMAT = 50;
constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
constexpr uint32_t ACM_FORMATTAGDETAILSF_INDEX = 0x00000000;
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct AcmDriverEntry;
class AcmDriver;
class AcmStream;
using HACMDRIVERID = const AcmDriverEntry*;
using HACMDRIVER = AcmDriver*;
using HACMSTREAM = AcmStream*;

struct ACMDRIVERDETAILS {
    uint32_t fdwSupport = 0;
    uint32_t cFormatTags = 0;
    char szShortName[32] = {};
};

struct ACMFORMATTAGDETAILS {
    uint32_t dwFormatTagIndex = 0;  // in: which tag of the driver
    uint32_t dwFormatTag = 0;       // out
    uint32_t cbFormatSize = 0;      // out: largest format block of the tag
};

struct ACMSTREAMHEADER {
    uint32_t fdwStatus = 0;
    const uint8_t* pbSrc = nullptr;
    uint32_t cbSrcLength = 0;
    uint32_t cbSrcLengthUsed = 0;
    uint8_t* pbDst = nullptr;
    uint32_t cbDstLength = 0;
    uint32_t cbDstLengthUsed = 0;
};

// Called for each driver with its support flags; returning false ends the enumeration.
using ACMDRIVERENUMCB = bool (*)(HACMDRIVERID id, void* instance, uint32_t support);

MMRESULT acmDriverEnum(ACMDRIVERENUMCB callback, void* instance, uint32_t flags);
MMRESULT acmDriverDetails(HACMDRIVERID id, ACMDRIVERDETAILS* details, uint32_t flags);
MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID id, uint32_t flags);
MMRESULT acmDriverClose(HACMDRIVER driver, uint32_t flags);
MMRESULT acmFormatTagDetails(HACMDRIVER driver, ACMFORMATTAGDETAILS* details, uint32_t flags);
MMRESULT acmMetrics(HACMDRIVER driver, uint32_t metric, uint32_t* value);
// Fills `dst` with the PCM format the driver decodes `src` to; dstSize is the room the caller
// made for the format block.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WaveFormat& src, WaveFormat& dst,
                          uint32_t dstSize, uint32_t flags);
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WaveFormat& src,
                       const WaveFormat& dst, const void* filter, uintptr_t callback,
                       uintptr_t instance, uint32_t flags);
MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
MMRESULT acmStreamClose(HACMSTREAM stream, uint32_t flags);

}  // namespace platform
