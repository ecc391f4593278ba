"""The two tools behind scripts/mutate: the named-fault table and the random campaign."""
