{ List = { "50%", "two
lines", }; /* after */ }
