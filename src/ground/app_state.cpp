// The one instance of the global application record.
#include "ground/app_state.h"

AppState App;
