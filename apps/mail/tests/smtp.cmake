mail_test(smtp_test SOURCES smtp_test.cpp DEPS mail_smtp)
mail_test(smtp_delivery_test SOURCES smtp_delivery_test.cpp
  DEPS mail_smtp mail_outgoing mail_draft_attachments mail_oauth zelk_identity
  LABELS integration TIMEOUT 300)
