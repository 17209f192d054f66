mail_bench(bench_invitation SOURCES bench_invitation.cpp DEPS mail_calendar)
