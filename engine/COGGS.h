// An Ogg Vorbis entry decoded whole into one static buffer: the voice channel, which starts at
// once and is tested for its end without a thread.
#pragma once

#include "engine/CDSBObj.h"

class COGGS : public CDSBObj {
public:
    COGGS() = default;
    ~COGGS() override;

    bool Load(CDSObj* device, const char* entry, const char* archive) override;

private:
    platform::WAVEFORMATEX m_format;
};
