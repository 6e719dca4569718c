// Reference counting shared by the device's objects: created with one reference, destroyed
// when the last one is released.
#pragma once

#include <atomic>
#include <cstdint>

class IUnknown {
public:
    IUnknown() = default;
    IUnknown(const IUnknown&) = delete;
    IUnknown& operator=(const IUnknown&) = delete;
    virtual ~IUnknown() = default;

    virtual uint32_t AddRef() { return ++m_references; }
    virtual uint32_t Release() {
        uint32_t left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

private:
    std::atomic<uint32_t> m_references{1};
};
