// Numbered events and per-object handler tables. Each generator keeps its
// handlers sorted by event number; a later registration for the same event
// is called first, and dispatch stops at the first handler returning true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using WEventID = int;

constexpr WEventID PaintEvent = 11;
constexpr WEventID ScrollEvent = 20;
constexpr WEventID ClickEvent = 30;
constexpr WEventID StartEvent = 57;
constexpr WEventID RunEvent = 58;
constexpr WEventID EndEvent = 59;
constexpr WEventID DropFileEvent = 81;
constexpr WEventID CloseEvent = 84;
constexpr WEventID CreateEvent = 87;
constexpr WEventID DestroyEvent = 88;
constexpr WEventID MaximizeEvent = 100;
constexpr WEventID NewFileTypeEvent = 135;

class WObject {
  public:
    virtual ~WObject() = default;
};

class WEventGenerator;

// What every handler receives: the event, the object that raised it, and
// the event's own data in a derived record.
struct WEventData {
    WEventID event = 0;
    WEventGenerator* source = nullptr;
};

// Start, run and end of the application runner.
struct WApplicationEventData : WEventData {
    bool abort = false;
    int result = 0;
};

struct WScrollEventData : WEventData {
    int code = 0;     // SB_ request
    int position = 0; // thumb position for SB_THUMBTRACK and SB_THUMBPOSITION
};

struct WDropFileEventData : WEventData {
    std::vector<std::string> files;
    std::size_t Count() const { return files.size(); }
};

struct WFileTypeEventData : WEventData {
    int index = 0; // 1-based filter index
};

// A handler gets the target named at registration (the form) and the data.
using WEventHandler = bool (*)(WObject* target, WEventData* data);

struct WEventMap {
    WEventID event;
    WEventHandler handler;
};

class WEventGenerator : public WObject {
  public:
    WEventGenerator() = default;
    WEventGenerator(const WEventGenerator&) = delete;
    WEventGenerator& operator=(const WEventGenerator&) = delete;
    ~WEventGenerator() override = default;

    // Registers every entry of the table for the target; entries are kept
    // sorted by event number, a new entry ahead of those for its event.
    bool RegisterEventTable(const WEventMap* table, std::size_t count, WObject* target);
    // Removes the entries that this table registered for the target.
    bool UnregisterEventTable(const WEventMap* table, WObject* target);

    // Calls the handlers of the event in order until one returns true;
    // true when one did. Handlers may register or unregister while it runs.
    bool FireEvent(WEventID event, WEventData* data);
    bool FireEvent(WEventID event);

  private:
    struct Entry {
        WEventID event;
        WEventHandler handler;
        WObject* target;
        const WEventMap* table;
        std::uint64_t serial;
    };
    bool IsRegistered(std::uint64_t serial) const;

    std::vector<Entry> entries_;
    std::uint64_t next_serial_ = 1;
};

template <std::size_t N>
bool RegisterTable(WEventGenerator& generator, const WEventMap (&table)[N], WObject* target) {
    return generator.RegisterEventTable(table, N, target);
}
