// Every clickable element of every screen: a stack of named button contexts (the bottom one,
// "ROOT CONTEXT", always there), hover and press tracking each tick, hit maps instead of
// rectangles where a context loads one, and the click reported on release inside the pressed
// button.
#pragma once

#include <cstdint>
#include <deque>
#include <list>

#include "core/ButtonContext.h"
#include "core/ButtonDef.h"
#include "core/ButtonItem.h"
#include "engine/CHitTestMap.h"
#include "platform/Thread.h"

class CButtonManager {
public:
    static constexpr uint32_t kChangeTicks = 30;

    CButtonManager();
    // Pops to the root and disables the manager.
    ~CButtonManager();
    CButtonManager(const CButtonManager&) = delete;
    CButtonManager& operator=(const CButtonManager&) = delete;

    // Name null: empty; at most 63 characters are kept.
    void Push(const char* name);
    // Never pops the root; reloads the hit map of the context that comes back.
    void Pop();
    void PopToRoot();
    // Empties the top context: buttons, hit map and flags.
    void ClearContext();
    void ClearButtons();
    bool Add(const ButtonDef* def);
    void Remove(int id);
    // The first button with that id; when there is none, the shared no-button record with
    // id -1 (callers test the id).
    ButtonItem* Find(int id);
    // Loads the top context's hit map from that entry of "data.fpk".
    bool Load(const char* hitMapEntry);
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // One tick of hover and press tracking; 0.
    int Update(uint32_t tick, int x, int y, bool click);

    int GetHoveredId() const;
    int GetClickedId() const;
    int GetContextCount() const;
    // The top context (its buttons are the ones drawn); main thread.
    ButtonContext& Top();
    platform::CriticalSection& Lock() const { return m_lock; }

private:
    bool IsHit(const ButtonItem& button, int hitId, int x, int y) const;
    void ResetIds();

    std::deque<ButtonContext> m_stack;
    int m_hoveredId = -1;
    int m_clickedId = -1;
    CHitTestMap m_hitMap;
    std::list<ButtonItem>* m_current = nullptr;
    bool m_enabled = true;
    mutable platform::CriticalSection m_lock;
};
