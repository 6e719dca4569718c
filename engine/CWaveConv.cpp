/*
 * FindDriver enumerates the installed ACM drivers with a callback that opens each enabled codec
 * and scans its format tags, stopping at the first codec that lists the wanted tag. Convert opens
 * that driver, asks it for a PCM format, and opens a stream between the two formats. It then sizes
 * and converts the whole input in one header and trims the buffer to what was produced.
 * ConversionHandles closes the stream and driver on every return path.
 */
#include "engine/CWaveConv.h"

using namespace platform;

namespace {

struct DriverSearch {
    uint16_t formatTag;
    HACMDRIVERID found = nullptr;
};

// Returning true continues the enumeration and false stops it at a match. Drivers that are
// disabled, are not codecs, or whose details or opening fail are skipped.
bool FindDriverCallback(HACMDRIVERID id, void* instance, uint32_t support) {
    auto* search = static_cast<DriverSearch*>(instance);
    if ((support & ACMDRIVERDETAILS_SUPPORTF_DISABLED) ||
        !(support & ACMDRIVERDETAILS_SUPPORTF_CODEC))
        return true;
    ACMDRIVERDETAILS details;
    if (acmDriverDetails(id, &details, 0) != MMSYSERR_NOERROR) return true;
    HACMDRIVER driver = nullptr;
    if (acmDriverOpen(&driver, id, 0) != MMSYSERR_NOERROR) return true;
    bool match = false;
    // A tag whose details cannot be read is skipped rather than ending the scan.
    for (uint32_t i = 0; i < details.cFormatTags && !match; ++i) {
        ACMFORMATTAGDETAILS tag;
        tag.dwFormatTagIndex = i;
        if (acmFormatTagDetails(driver, &tag, ACM_FORMATTAGDETAILSF_INDEX) == MMSYSERR_NOERROR)
            match = tag.dwFormatTag == search->formatTag;
    }
    // The driver is closed here; FindDriver opens the matching one again for its caller.
    acmDriverClose(driver, 0);
    if (match) search->found = id;
    return !match;
}

// Closes what a conversion opened, whichever step it stopped at.
struct ConversionHandles {
    HACMDRIVER driver = nullptr;
    HACMSTREAM stream = nullptr;
    ~ConversionHandles() {
        if (stream) acmStreamClose(stream, 0);
        if (driver) acmDriverClose(driver, 0);
    }
};

}  // namespace

HACMDRIVER CWaveConv::FindDriver(uint16_t formatTag) {
    // `found` stays null when no driver matched.
    DriverSearch search{formatTag};
    acmDriverEnum(FindDriverCallback, &search, 0);
    if (!search.found) return nullptr;
    HACMDRIVER driver = nullptr;
    if (acmDriverOpen(&driver, search.found, 0) != MMSYSERR_NOERROR) return nullptr;
    return driver;
}

bool CWaveConv::Convert(ConvertedWave* output, const WaveDescriptor* input) {
    *output = ConvertedWave{};
    // The output is emptied first, so every false return leaves it empty. The data pointer may be
    // null only when the byte count is 0.
    if (!input->format || (input->bytes && !input->data)) return false;
    ConversionHandles h;
    h.driver = FindDriver(input->format->wfx.wFormatTag);
    if (!h.driver) return false;
    uint32_t formatBytes = 0;
    // The largest format structure the driver uses is passed to acmFormatSuggest as the size
    // available.
    if (acmMetrics(h.driver, ACM_METRIC_MAX_SIZE_FORMAT, &formatBytes) != MMSYSERR_NOERROR)
        return false;
    WaveFormat pcm;
    pcm.wfx.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(h.driver, *input->format, pcm, formatBytes,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return false;
    if (acmStreamOpen(&h.stream, h.driver, *input->format, pcm, nullptr, 0, 0, 0) !=
        MMSYSERR_NOERROR)
        return false;
    uint32_t outBytes = 0;
    // With ACM_STREAMSIZEF_SOURCE, the call gives the destination size needed for input->bytes of
    // source data.
    if (acmStreamSize(h.stream, input->bytes, &outBytes, ACM_STREAMSIZEF_SOURCE) !=
        MMSYSERR_NOERROR)
        return false;
    std::vector<uint8_t> data(outBytes);
    ACMSTREAMHEADER header;
    header.pbSrc = input->data;
    header.cbSrcLength = input->bytes;
    header.pbDst = data.data();
    header.cbDstLength = outBytes;
    if (acmStreamPrepareHeader(h.stream, &header, 0) != MMSYSERR_NOERROR) return false;
    bool converted = acmStreamConvert(h.stream, &header, 0) == MMSYSERR_NOERROR;
    // The header is unprepared whether or not the conversion succeeded.
    acmStreamUnprepareHeader(h.stream, &header, 0);
    if (!converted) return false;
    // The size estimate can exceed what was written; cbDstLengthUsed is the real length.
    data.resize(header.cbDstLengthUsed);
    output->format = pcm;
    output->bytes = header.cbDstLengthUsed;
    output->data = std::move(data);
    return true;
}
