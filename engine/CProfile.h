// The engine's abstract settings store: a location with named string, 32-bit and binary values
// and sub locations.
#pragma once

#include <cstdint>

class CProfile {
public:
    virtual ~CProfile() = default;
    virtual bool Create(const char* subPath) = 0;
    virtual bool Open(const char* subPath) = 0;
    virtual void Close() = 0;
    virtual bool GetString(const char* name, char* buffer, uint32_t bufferSize) = 0;
    virtual bool GetDWORD(const char* name, uint32_t* value) = 0;
    virtual bool GetBinary(const char* name, void* buffer, uint32_t* size) = 0;
    virtual bool SetString(const char* name, const char* text) = 0;
    virtual bool SetDWORD(const char* name, uint32_t value) = 0;
    virtual bool SetBinary(const char* name, const void* data, uint32_t size) = 0;
    virtual bool CreateSubKey(const char* name) = 0;
    virtual bool CloseSubKey() = 0;
};
