// ReturnToIdle: the one way back from any connection state to the idle state.
#pragma once

void ReturnToIdle();
