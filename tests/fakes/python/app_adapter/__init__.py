"""Stand-in for the adapter package that reaches the registration service (tests only)."""
