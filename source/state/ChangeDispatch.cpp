/*
 * Visits the changed parameters in bounded slices, going round-robin through the caller's cursor.
 */
#include "state/ChangeDispatch.h"
#include "state/StateManager.h"

namespace vortane
{

int dispatchChangedParameters (StateManager& stateManager, int& cursor)
{
    // Lowered before the scan, so a change that raises it meanwhile is left for the next call.
    if (! stateManager.any_parameter_changed.exchange (false))
        return 0;

    constexpr int numParams = StateManager::NUM_PARAMS;
    int index = (cursor >= 0 && cursor < numParams) ? cursor : 0;
    int dispatched = 0;

    for (int visit = 0; visit < numParams; ++visit)
    {
        // Tested before the visit: with 0 to 39 changed, a call starting at 0 stops with cursor
        // 32.
        if (dispatched == maxDispatchesPerTick)
        {
            cursor = index;
            stateManager.any_parameter_changed.exchange (true);
            return dispatched;
        }

        if (stateManager.consume_parameter_changed (index))
        {
            stateManager.dispatch_parameter_callbacks (index);
            ++dispatched;
        }
        index = (index + 1) % numParams;
    }

    cursor = index;
    return dispatched;
}

} // namespace vortane
