mail_test(smtp_test SOURCES smtp_test.cpp DEPS mail_smtp)
mail_test(smtp_delivery_test SOURCES smtp_delivery_test.cpp DEPS mail_smtp mail_outgoing
  LABELS integration TIMEOUT 300)
