#pragma once
// The shared notification state every command and handler reaches through the
// application. Notifications are not part of this build yet: the state is
// registered first, as the assembly requires, and holds nothing so far.

namespace kestrune::notifications {

struct NotificationState {};

}  // namespace kestrune::notifications
