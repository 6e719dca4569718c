// The settings store on the registry: a location is a key below a root key and a base path
// (HKEY_CURRENT_USER and "Software" unless changed).
#pragma once

#include <string>

#include "engine/CProfile.h"
#include "platform/Registry.h"

class CRegProfile : public CProfile {
public:
    CRegProfile();
    // Closes what is still open.
    ~CRegProfile() override;
    CRegProfile(const CRegProfile&) = delete;
    CRegProfile& operator=(const CRegProfile&) = delete;

    // "base\sub", or the base alone for a null sub path. Create makes missing keys.
    bool Create(const char* subPath) override;
    bool Open(const char* subPath) override;
    void Close() override;
    // A string value (REG_SZ only) that fits the buffer with its terminator.
    bool GetString(const char* name, char* buffer, uint32_t bufferSize) override;
    bool GetDWORD(const char* name, uint32_t* value) override;
    // REG_BINARY only. A null buffer asks for the size (true); a buffer too small gets the
    // needed size and false; any other failure gives size 0.
    bool GetBinary(const char* name, void* buffer, uint32_t* size) override;
    // Refused for an empty text, without a key, or when opened read-only.
    bool SetString(const char* name, const char* text) override;
    bool SetDWORD(const char* name, uint32_t value) override;
    bool SetBinary(const char* name, const void* data, uint32_t size) override;
    // Values then go to the sub key, until CloseSubKey.
    bool CreateSubKey(const char* name) override;
    bool CloseSubKey() override;

    // Opens for reading only: every setter refuses.
    virtual bool OpenReadOnly(const char* subPath);
    // Only while no key is open, and with both given.
    virtual bool SetRoot(platform::HKEY root, const char* basePath);
    virtual uint32_t GetSubKeyCount();
    virtual bool EnumSubKey(uint32_t index, char* name, uint32_t bufferSize);
    // Deletes a sub key of the value key with everything below it.
    virtual bool DeleteKey(const char* subName);

private:
    std::string FullPath(const char* subPath) const;
    bool OpenKey(const char* subPath, bool create, platform::REGSAM access);
    bool CanWrite() const { return m_valueKey != nullptr && !m_readOnly; }
    // Deletes every sub key of `key`, last index first, each emptied before it goes.
    bool DeleteSubKeys(platform::HKEY key);

    platform::HKEY m_key = nullptr;
    platform::HKEY m_valueKey = nullptr;
    platform::HKEY m_root;
    char m_basePath[256];
    bool m_readOnly = false;
};
