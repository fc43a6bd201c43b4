# Output settings and the recode job runner (library kiv_recode).
