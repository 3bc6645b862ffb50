#pragma once

class StateManager;

namespace vortane
{

// The editor timer's share of change notification. Each 16 ms tick drains at most
// `maxDispatchesPerTick` changed parameter indices, so a change of many parameters at once (a
// preset load, the randomizer) spreads its repaints over several ticks instead of stalling one.
inline constexpr int maxDispatchesPerTick = 32;

// Message thread, once per editor tick. When `any_parameter_changed` was raised, visits the
// parameter indices from `cursor` on in increasing order (wrapping from the last to 0, each at most
// once) and runs the widget callbacks of every index whose change flag it consumes. After
// `maxDispatchesPerTick` dispatches it stops, leaves `cursor` at the next index to visit and raises
// `any_parameter_changed` again, so the next tick goes on there. Returns the number of indices
// dispatched. `cursor` belongs to the caller (the editor keeps one, starting at 0).
int dispatchChangedParameters (StateManager& stateManager, int& cursor);

} // namespace vortane
