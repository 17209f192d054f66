// The process entry: the `LaunchSpec` handed to the toolkit's launcher, which owns the
// window, the frame loop and the process's exit from then on.
#include "scenes/mail_launch_spec.hpp"
#include "ui/launch/run.hpp"

int main() {
  zelk_ui::launch::run_or_exit(mail::scenes::mail_launch_spec());
}
