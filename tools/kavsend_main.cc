// kavsend: sends the billing records to the tax agency (see tools/kavsend_cli.h).
#include <iostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/https_client.h"
#include "tools/kavsend_cli.h"

// Copies the words after the program name, binds the services to the platform's default file
// system, clock, environment and HTTPS opener, records whether stderr is a terminal, and returns
// RunKavsend's exit code.
int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  torvane::kavsend::Services services{torvane::FileSystem::Default(), torvane::Clock::Default(),
                                      torvane::Environment::Default(), torvane::OpenHttpsClient,
                                      torvane::ErrorStreamIsTerminal()};
  // Unties the C++ streams from C stdio; it takes effect only because nothing has been written
  // yet.
  std::ios::sync_with_stdio(false);
  return torvane::kavsend::RunKavsend(arguments, services, std::cout, std::cerr);
}
