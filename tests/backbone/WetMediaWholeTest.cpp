// The paint tube and the watercolour through the whole application on a headless screen: the
// backbone's factory makes both, the tool picker's message selects each by its id, a finger dragged on
// the screen paints with it through the touch pipeline (the watercolour taking one sample per 2 ms),
// and undo takes the stroke back.

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

TEST(WetMediaWhole, EachToolSelectedByIdPaintsAndUndoTakesItBack)
{
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2); // past the first 99 ms, when presses on the canvas are dropped
    wholeapp::PaintAndUndoEachToolById(session, { 4908, 4916 });
}
