/*
 * Checks how WEventGenerator hands an event to the handler tables registered with it. Each logging
 * handler appends its own letter to the Log passed as its target, so a test reads the order of the
 * calls from one string. The tests cover order, stopping early, removal by table and target,
 * removal in the middle of a dispatch, and the event data a handler is given.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/wclass/event.h"

namespace {

struct Log : WObject {
    std::string calls;
    bool stop_at_b = false;
    WEventGenerator* generator = nullptr;
    const WEventMap* drop_table = nullptr;
};

bool A(WObject* t, WEventData*) {
    static_cast<Log*>(t)->calls += "a";
    return false;
}
bool B(WObject* t, WEventData*) {
    auto* log = static_cast<Log*>(t);
    log->calls += "b";
    return log->stop_at_b;
}
bool C(WObject* t, WEventData*) {
    static_cast<Log*>(t)->calls += "c";
    return false;
}
bool DropOther(WObject* t, WEventData*) {
    auto* log = static_cast<Log*>(t);
    log->calls += "d";
    // Removes another table while the generator is still dispatching, so the dispatch has to cope
    // with its handlers changing under it.
    log->generator->UnregisterEventTable(log->drop_table, log);
    return false;
}

TEST(EventTable, LaterRegistrationsForAnEventRunFirstAndOthersKeepTheirPlace) {
    WEventGenerator g;
    Log log;
    const WEventMap first[] = {{30, A}, {11, C}};
    const WEventMap second[] = {{30, B}};
    RegisterTable(g, first, &log);
    RegisterTable(g, second, &log);
    EXPECT_FALSE(g.FireEvent(30));
    // B was registered later and runs first; it returns false because stop_at_b is unset, so A
    // still gets its turn.
    EXPECT_EQ(log.calls, "ba");
    log.calls.clear();
    g.FireEvent(11);
    EXPECT_EQ(log.calls, "c");
}

TEST(EventTable, DispatchStopsAtTheFirstHandlerReturningTrue) {
    WEventGenerator g;
    Log log;
    log.stop_at_b = true;
    const WEventMap table[] = {{84, A}, {84, B}}; // B registered after A: first
    RegisterTable(g, table, &log);
    EXPECT_TRUE(g.FireEvent(84));
    EXPECT_EQ(log.calls, "b");
}

TEST(EventTable, UnregisteringRemovesOnlyThatTableForThatTarget) {
    WEventGenerator g;
    Log one, two;
    const WEventMap table[] = {{20, A}};
    const WEventMap other[] = {{20, C}};
    RegisterTable(g, table, &one);
    RegisterTable(g, table, &two);
    RegisterTable(g, other, &one);
    EXPECT_TRUE(g.UnregisterEventTable(table, &one));
    g.FireEvent(20);
    EXPECT_EQ(one.calls, "c");
    EXPECT_EQ(two.calls, "a");
    // The first call already removed this pair of table and target, so a repeat finds nothing and
    // reports false.
    EXPECT_FALSE(g.UnregisterEventTable(table, &one));
}

TEST(EventTable, AHandlerMayUnregisterHandlersThatHaveNotRunYet) {
    WEventGenerator g;
    Log log;
    const WEventMap later[] = {{88, A}};
    const WEventMap dropper[] = {{88, DropOther}};
    RegisterTable(g, later, &log);
    RegisterTable(g, dropper, &log);
    log.generator = &g;
    log.drop_table = later;
    g.FireEvent(88);
    // DropOther was registered last and runs first; it removes A's table before A's turn, so no
    // "a" follows.
    EXPECT_EQ(log.calls, "d");
}

TEST(EventTable, HandlersReceiveTheEventAndItsSource) {
    WEventGenerator g;
    struct Seen : WObject {
        WEventData* data = nullptr;
    } seen;
    const WEventMap table[] = {{135, [](WObject* t, WEventData* d) {
                                    static_cast<Seen*>(t)->data = d;
                                    return false;
                                }}};
    RegisterTable(g, table, &seen);
    WFileTypeEventData data;
    data.index = 4;
    g.FireEvent(135, &data);
    ASSERT_EQ(seen.data, &data);
    // FireEvent fills in the event number and the source on the caller's own object; the test set
    // only index.
    EXPECT_EQ(data.event, 135);
    EXPECT_EQ(data.source, &g);
}

} // namespace
