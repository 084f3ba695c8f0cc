#include "platform/wclass/event.h"

#include <algorithm>

bool WEventGenerator::RegisterEventTable(const WEventMap* table, std::size_t count,
                                         WObject* target) {
    if (!table)
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        Entry entry{table[i].event, table[i].handler, target, table, next_serial_++};
        // Ahead of every entry whose event is not smaller: first in its event.
        auto at = std::lower_bound(entries_.begin(), entries_.end(), entry.event,
                                   [](const Entry& e, WEventID id) { return e.event < id; });
        entries_.insert(at, entry);
    }
    return true;
}

bool WEventGenerator::UnregisterEventTable(const WEventMap* table, WObject* target) {
    auto before = entries_.size();
    std::erase_if(entries_, [&](const Entry& e) { return e.table == table && e.target == target; });
    return entries_.size() != before;
}

bool WEventGenerator::IsRegistered(std::uint64_t serial) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.serial == serial; });
}

bool WEventGenerator::FireEvent(WEventID event, WEventData* data) {
    WEventData plain;
    if (!data)
        data = &plain;
    data->event = event;
    data->source = this;
    // A handler may change the table (a destroy handler unregisters the
    // form's tables); call the entries present now that are still there.
    std::vector<Entry> due;
    for (const Entry& e : entries_)
        if (e.event == event)
            due.push_back(e);
    for (const Entry& e : due) {
        if (!IsRegistered(e.serial))
            continue;
        if (e.handler && e.handler(e.target, data))
            return true;
    }
    return false;
}

bool WEventGenerator::FireEvent(WEventID event) {
    return FireEvent(event, nullptr);
}
