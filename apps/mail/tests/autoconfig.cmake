mail_test(autoconfig_test SOURCES autoconfig_test.cpp DEPS mail_autoconfig)
# Against the HTTPS mock on loopback.
mail_test(autoconfig_discovery_test SOURCES autoconfig_discovery_test.cpp
  DEPS mail_autoconfig nlohmann_json::nlohmann_json
  LABELS integration TIMEOUT 180)
