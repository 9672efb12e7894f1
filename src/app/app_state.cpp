// The one instance of the global application record.
#include "app/app_state.h"

AppState App;
